/*
 * Supplies the success-or-failure return type under one pair of names: aliases of the standard
 * types where the library's feature macro is defined, hand-written classes otherwise. A function
 * returns a plain value or an Unexpected, and the converting constructors turn either into an
 * Expected in the matching state. Callers test it before reading, because operator* and error()
 * check nothing, while value() throws on a failure. Code using these names has to compile against
 * both branches.
 */
#pragma once

// The one home of the value-or-failure type the code returns. GCC's standard
// library offers std::expected; with clang the same library hides it (its
// feature test asks for a newer concepts level than clang reports), so clang
// gets a small stand-in with exactly the members the code uses.

#include <version>

#if defined(__cpp_lib_expected)

#include <expected>

namespace orvanta {

template <class T, class E>
using Expected = std::expected<T, E>;
template <class E>
using Unexpected = std::unexpected<E>;

}  // namespace orvanta

#else

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvanta {

template <class E>
class Unexpected {
 public:
  // The constraint keeps this greedy template from taking an Unexpected as its argument when E
  // cannot be built from one, which leaves copies and moves to the implicit constructors.
  template <class G = E>
    requires std::is_constructible_v<E, G&&>
  constexpr explicit Unexpected(G&& e) : error_(std::forward<G>(e)) {}

  constexpr E& error() & { return error_; }
  constexpr const E& error() const& { return error_; }
  constexpr E&& error() && { return std::move(error_); }

 private:
  E error_;
};

// The constructor's own parameter says nothing about E, so this guide lets Unexpected(error) work
// without naming the type.
template <class E>
Unexpected(E) -> Unexpected<E>;

// Matches bare types only, so callers strip const and references first.
template <class T>
inline constexpr bool isUnexpected = false;
template <class E>
inline constexpr bool isUnexpected<Unexpected<E>> = true;

// Thrown by value() of a failure, as std::bad_expected_access is.
class BadExpectedAccess : public std::exception {
 public:
  const char* what() const noexcept override { return "bad expected access"; }
};

template <class T, class E>
class Expected {
 public:
  using value_type = T;
  using error_type = E;

  // Starts as a success: a default Expected<int, E> holds 0, not a failure.
  constexpr Expected()
    requires std::is_default_constructible_v<T>
      : state_(std::in_place_index<0>) {}
  // Without the exclusions this template would win over the copy constructor for a non-const
  // Expected, and could swallow an Unexpected as a value when T accepts one. It is implicit only
  // where U converts implicitly to T.
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Expected> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
             !isUnexpected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U&&>)
  constexpr explicit(!std::is_convertible_v<U&&, T>) Expected(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class... Args>
  constexpr explicit Expected(std::in_place_t, Args&&... args)
      : state_(std::in_place_index<0>, std::forward<Args>(args)...) {}
  template <class G>
  constexpr Expected(const Unexpected<G>& failure)
      : state_(std::in_place_index<1>, failure.error()) {}
  template <class G>
  constexpr Expected(Unexpected<G>&& failure)
      : state_(std::in_place_index<1>, std::move(failure).error()) {}

  constexpr bool has_value() const noexcept { return state_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // Precondition: has_value(). On a failure get_if gives null and the dereference is undefined.
  constexpr T& operator*() & { return *std::get_if<0>(&state_); }
  constexpr const T& operator*() const& { return *std::get_if<0>(&state_); }
  constexpr T&& operator*() && { return std::move(*std::get_if<0>(&state_)); }
  constexpr T* operator->() { return std::get_if<0>(&state_); }
  constexpr const T* operator->() const { return std::get_if<0>(&state_); }

  constexpr T& value() & { return checked(*this); }
  constexpr const T& value() const& { return checked(*this); }
  constexpr T&& value() && { return std::move(checked(*this)); }

  constexpr E& error() & { return *std::get_if<1>(&state_); }
  constexpr const E& error() const& { return *std::get_if<1>(&state_); }
  constexpr E&& error() && { return std::move(*std::get_if<1>(&state_)); }

  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    // Inside the body *this is an lvalue even in this overload, so the move must be spelled out.
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  // Self deduces to const or non-const, so one check serves every value() overload.
  template <class Self>
  static constexpr auto& checked(Self& self) {
    if (!self.has_value()) throw BadExpectedAccess();
    return *self;
  }

  // Index 0 is success and 1 is failure. Access goes by index, not type, so T and E may be the
  // same type. Moving the value out leaves the index at 0.
  std::variant<T, E> state_;
};

// Success has nothing to store, so an empty error_ means success and "return {};" reports it.
template <class E>
class Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr Expected() = default;
  template <class G>
  constexpr Expected(const Unexpected<G>& failure) : error_(failure.error()) {}
  template <class G>
  constexpr Expected(Unexpected<G>&& failure) : error_(std::move(failure).error()) {}

  constexpr bool has_value() const noexcept { return !error_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!has_value()) throw BadExpectedAccess();
  }

  // Precondition: a failure is held; the optional is not checked.
  constexpr E& error() & { return *error_; }
  constexpr const E& error() const& { return *error_; }
  constexpr E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace orvanta

#endif
