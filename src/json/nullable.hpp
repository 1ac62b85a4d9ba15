#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvanta {

// A container that remembers whether it was ever given a value. Stored files
// tell a list that was never set (JSON null) from an empty one ([]), and some
// readers treat the two differently, so the difference survives a load and a
// save. A default-constructed value is null; one built or assigned from
// values, assigned from {} (x = {}), or given an element is present, and
// stays present when cleared. Note that an initialiser `.Tags = {}` or
// `List<T> x = {}` value-initialises, which gives null: write emptyValue()
// there to get an empty, present list. setNull() makes it null again.
template <class C>
class Nullable : public C {
 public:
  using C::C;
  Nullable() = default;
  Nullable(const C& c) : C(c), present_(true) {}
  Nullable(C&& c) : C(std::move(c)), present_(true) {}
  Nullable(std::initializer_list<typename C::value_type> values) : C(values), present_(true) {}

  Nullable& operator=(const C& c) {
    C::operator=(c);
    present_ = true;
    return *this;
  }
  Nullable& operator=(C&& c) {
    C::operator=(std::move(c));
    present_ = true;
    return *this;
  }
  Nullable& operator=(std::initializer_list<typename C::value_type> values) {
    C::operator=(values);
    present_ = true;
    return *this;
  }

  static Nullable emptyValue() {
    Nullable n;
    n.present_ = true;
    return n;
  }

  // Adding elements makes the container present for good, so that clearing
  // it afterwards writes [] as it would in a list that was assigned.
  void push_back(const typename C::value_type& v) {
    present_ = true;
    C::push_back(v);
  }
  void push_back(typename C::value_type&& v) {
    present_ = true;
    C::push_back(std::move(v));
  }
  template <class... A>
  decltype(auto) emplace_back(A&&... a) {
    present_ = true;
    return C::emplace_back(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) insert(A&&... a) {
    present_ = true;
    return C::insert(std::forward<A>(a)...);
  }
  auto insert(typename C::value_type&& v) {  // map.insert({key, value})
    present_ = true;
    return C::insert(std::move(v));
  }
  template <class... A>
  decltype(auto) emplace(A&&... a) {
    present_ = true;
    return C::emplace(std::forward<A>(a)...);
  }
  template <class K>
  decltype(auto) operator[](K&& k) {
    present_ = true;
    return C::operator[](std::forward<K>(k));
  }
  template <class K>
  decltype(auto) operator[](K&& k) const {
    return C::operator[](std::forward<K>(k));
  }

  bool isNull() const { return !present_ && this->empty(); }
  // Makes an empty container write as [] (or {}) instead of null.
  void markPresent() { present_ = true; }
  void setNull() {
    this->clear();
    present_ = false;
  }

  friend bool operator==(const Nullable& a, const Nullable& b) {
    return a.isNull() == b.isNull() && static_cast<const C&>(a) == static_cast<const C&>(b);
  }

 private:
  bool present_ = false;
};

// A list member of a record: null until set.
template <class T>
using List = Nullable<std::vector<T>>;

// A table from text to text, written with its keys in byte order.
using StringTable = Nullable<std::map<std::string, std::string>>;

// A request member whose absence and explicit null are told apart.
template <class T>
struct Presence {
  bool present = false;    // the key was in the body (as null or a value)
  std::optional<T> value;  // empty when absent or null

  bool isNull() const { return present && !value; }
};

}  // namespace orvanta
