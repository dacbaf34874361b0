#pragma once

#include <exception>

struct Context;

// "The program ends": fatal configuration errors and some Cancel answers end
// the run at once. The routine closes open files (the hooks registered on the
// context) and unwinds to the top level by throwing ProgramEnded; the program
// catches it and exits, tests catch it to assert that a path ends the program.
class ProgramEnded : public std::exception {
public:
    const char* what() const noexcept override { return "the program ends"; }
};

[[noreturn]] void EndProgram(Context& ctx);
