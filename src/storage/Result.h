#pragma once

#include <QString>

#include <utility>
#include <variant>

// The outcome of an operation that can fail: a value, or the user-facing error text.
template <typename T> class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(QString message)
    {
        return Result(std::in_place_index<1>, std::move(message));
    }

    bool ok() const { return m_state.index() == 0; }
    const T &value() const { return std::get<0>(m_state); }
    T &value() { return std::get<0>(m_state); }
    T takeValue() { return std::move(std::get<0>(m_state)); }
    QString error() const { return ok() ? QString() : std::get<1>(m_state); }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V &&v) : m_state(index, std::forward<V>(v))
    {
    }
    std::variant<T, QString> m_state;
};

template <> class Result<void> {
public:
    static Result success() { return Result(QString(), true); }
    static Result failure(QString message) { return Result(std::move(message), false); }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    Result(QString error, bool ok) : m_error(std::move(error)), m_ok(ok) {}
    QString m_error;
    bool m_ok;
};
