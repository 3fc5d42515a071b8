/*
 * Carries either a value or an Error, so a function can return a plain value or failure("...") and
 * let the implicit constructors wrap it. Callers test ok() before reading either side. The void
 * form stores just an optional Error, where an empty one means success.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace quorvane {

// A human-readable failure: what the user (or the log) is told.
struct Error {
    QString message;
};

// The value of an operation that can fail, or the reason it failed.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    // Reading the value of a failed result throws std::bad_variant_access, also through -> and *.
    T& value() & { return std::get<T>(m_state); }
    const T& value() const& { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Copies the stored value out, leaving the result intact; the fallback is moved.
    T valueOr(T fallback) const { return ok() ? std::get<T>(m_state) : std::move(fallback); }
    const Error& error() const { return std::get<Error>(m_state); }
    QString errorString() const { return ok() ? QString() : error().message; }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    // Call only on a failed result: dereferencing an empty optional is undefined.
    const Error& error() const { return *m_error; }
    QString errorString() const { return ok() ? QString() : m_error->message; }

private:
    std::optional<Error> m_error;
};

inline Result<void> success() { return {}; }
inline Error failure(QString message) { return Error{std::move(message)}; }

} // namespace quorvane
