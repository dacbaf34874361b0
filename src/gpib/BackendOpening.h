#pragma once

#include <QString>
#include <memory>

// What opening any bus backend gives: the backend, or why it could not be
// opened (for the native libraries, each library tried and its reason).
template <typename Backend> struct BackendOpening {
    std::unique_ptr<Backend> Driver;
    QString Error;
};
