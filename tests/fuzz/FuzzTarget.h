#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// A fuzz target is one function over untrusted bytes. The same source builds
// two ways: into the corpus replay test (every target registers itself by
// name), and, with VERISCOPE_LIBFUZZER defined, into a libFuzzer program of
// its own. A target returns normally for any input; a crash, a sanitizer
// report or an escaped exception is the fault being looked for.
using FuzzFunction = void (*)(const QByteArray& input);

std::map<std::string, FuzzFunction>& FuzzTargets();
bool RegisterFuzzTarget(const char* name, FuzzFunction function);

#ifdef VERISCOPE_LIBFUZZER
#define VERISCOPE_FUZZ_ENTRY(name)                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                  \
    {                                                                                                        \
        Fuzz_##name(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));          \
        return 0;                                                                                            \
    }
#else
#define VERISCOPE_FUZZ_ENTRY(name)                                                                           \
    [[maybe_unused]] static const bool Registered_##name = RegisterFuzzTarget(#name, &Fuzz_##name);
#endif

// FUZZ_TARGET(station) { ...input... } defines the target "station".
#define FUZZ_TARGET(name)                                                                                    \
    static void Fuzz_##name(const QByteArray& input);                                                        \
    VERISCOPE_FUZZ_ENTRY(name)                                                                               \
    static void Fuzz_##name(const QByteArray& input)

// Writes the input to a file in a private temporary folder and returns its
// path, for readers that take a file name. The same name is reused, so a
// long fuzzing run leaves one file behind, removed at exit.
QString FuzzInputFile(const QByteArray& input, const QString& fileName);
