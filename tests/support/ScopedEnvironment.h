#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace fm::test {

// One environment variable set, or unset, for the life of the object. What was there before, a
// value or nothing at all, comes back when the scope ends, also when a failed check returns from
// the test early, so that no case leaks its environment into the next.
class ScopedEnvironment {
public:
    // Sets `name` to `value`, or unsets it when `value` is nothing.
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : name_(name), saved_(valueOf(name)) {
        put(value);
    }
    ~ScopedEnvironment() { put(saved_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static std::optional<QByteArray> valueOf(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }

    void put(const std::optional<QByteArray>& value) const {
        if (value) {
            qputenv(name_.constData(), *value);
        } else {
            qunsetenv(name_.constData());
        }
    }

    QByteArray name_;
    std::optional<QByteArray> saved_;
};

}  // namespace fm::test
