/*
 * Keeps the table through which fuzz targets are found by name, and turns input bytes into a file
 * for readers that want a path.
 */
#include "fuzz/FuzzTarget.h"

#include <QFile>
#include <QTemporaryDir>

std::map<std::string, FuzzFunction>& FuzzTargets()
{
    // Built on first use, so registration from another source file's static initializer finds it
    // ready.
    static std::map<std::string, FuzzFunction> targets;
    return targets;
}

bool RegisterFuzzTarget(const char* name, FuzzFunction function)
{
    FuzzTargets()[name] = function;
    return true;
}

QString FuzzInputFile(const QByteArray& input, const QString& fileName)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        abort(); // the harness itself failed, not the code under test
    return path;
}
