#pragma once
// A value behind a mutex of its own. Every access is one short critical
// section: copy the value out, replace it, or take it out. The lock is a
// scope guard, so a failure inside a section releases it and the next taker
// sees the value as it was left (no poisoned state).
#include <mutex>
#include <optional>
#include <utility>

template <typename T>
class Locked {
public:
    constexpr Locked() = default;
    constexpr explicit Locked(T initial) : value_(std::move(initial)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    T copy() const {
        std::lock_guard guard(mutex_);
        return value_;
    }

    void set(T next) {
        std::lock_guard guard(mutex_);
        value_ = std::move(next);
    }

    // Leaves a default-constructed value (absent, for optionals) behind.
    T take() {
        std::lock_guard guard(mutex_);
        return std::exchange(value_, T{});
    }

    // Runs `f` on the value while holding the lock; used where a section must
    // read and write in one step, or where locks nest in the documented order.
    template <typename F>
    decltype(auto) with(F&& f) {
        std::lock_guard guard(mutex_);
        return std::forward<F>(f)(value_);
    }

    template <typename F>
    decltype(auto) with(F&& f) const {
        std::lock_guard guard(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// Built by the first user and shared afterwards; concurrent first users wait
// for the one that builds it.
template <typename T>
class OnceSlot {
public:
    template <typename Build>
    T& get(Build&& build) {
        std::call_once(flag_, [&] { value_.emplace(std::forward<Build>(build)()); });
        return *value_;
    }

private:
    std::once_flag flag_;
    std::optional<T> value_;
};
