// Libraries of the interface that the first screens never draw (the web engine, printing)
// are kept out of the application's links and loaded the first time they are used: starting
// the application then maps none of them. Each exports one C function that returns its
// engine object.
#pragma once

#include <QString>

// Loads the library `name` (its base name, "quorvel-web") and returns the address of its
// exported function `entry`. Looks beside the module that holds this code (the application
// module), beside the program, then on that module's run path as for a linked library (a
// program that links the engine has it loaded already). When it is nowhere, logs why and
// throws std::runtime_error carrying `failure`, the message the user sees.
[[nodiscard]] void* engineEntry(const QString& name, const char* entry, const QString& failure);

// The engine object of the library `name`, asked of its entry `entry` the first time and kept
// for the whole run (one per engine type). A failed load is tried again at the next use.
template <class Engine>
[[nodiscard]] Engine& engineFrom(const QString& name, const char* entry, const QString& failure) {
    static Engine* engine = [&] {
        using Entry = Engine* (*)();
        return reinterpret_cast<Entry>(engineEntry(name, entry, failure))();
    }();
    return *engine;
}
