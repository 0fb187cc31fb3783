/*
 * Gives a vector of key/value pairs the interface of a map, for use as the object type of
 * nlohmann's basic_json. Lookup is a linear scan, and new keys go to the end, so iteration follows
 * insertion order; the ordering parameter is accepted but unused. Adding a member searches first
 * and appends only when the key is absent, while the range and list constructors store their pairs
 * as given. As with any vector, appending or erasing can invalidate iterators and references held
 * by callers.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantorel::channels {

// The object type behind Value: insertion order kept, like nlohmann's ordered_map, but its
// pairs hold a non-const key. nlohmann's pair<const Key, T> cannot be moved, so every time an
// object's storage grew it copied every member's whole subtree (a key added after a document's
// button list copied the list). With movable pairs growth and erase move the values instead.
// Same lookups, same order, same output.
template <class Key, class T, class IgnoredLess = std::less<Key>, class Allocator = std::allocator<std::pair<Key, T>>>
struct OrderedObject
    : std::vector<std::pair<Key, T>,
                  typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>> {
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<Key, T>,
                                  typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    using key_compare = std::equal_to<>;

    // Admits key types that std::equal_to<> can compare with Key directly, so a lookup by string
    // literal need not build a Key first.
    template <class KeyType>
    static constexpr bool usableAsKey = nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value;

    OrderedObject() noexcept(noexcept(Container()))
        : Container{}
    {
    }
    template <class It>
    OrderedObject(It first, It last)
        : Container{first, last}
    {
    }
    OrderedObject(std::initializer_list<value_type> init)
        : Container{init}
    {
    }

    template <class KeyType> iterator find(const KeyType& key)
    {
        // Stops at the first match and yields end() when there is none; the cost grows with the
        // number of members.
        auto it = this->begin();
        for (; it != this->end(); ++it)
            if (it->first == key)
                break;
        return it;
    }
    template <class KeyType> const_iterator find(const KeyType& key) const
    {
        // The non-const find modifies nothing, so the cast merely lets both versions share one
        // loop.
        return const_cast<OrderedObject*>(this)->find(key);
    }
    // The explicit template argument selects the template above; a plain find(key) would pick this
    // overload again and recurse without end.
    iterator find(const key_type& key) { return find<key_type>(key); }
    const_iterator find(const key_type& key) const { return find<key_type>(key); }

    std::pair<iterator, bool> emplace(const key_type& key, T&& t)
    {
        // An existing key keeps its old value and t is left unmoved: with a = 1 stored, emplacing
        // a = 2 returns the old position and false, and a stays 1.
        if (auto it = find(key); it != this->end())
            return {it, false};
        // If this outgrows the capacity, the vector moves its pairs only when their move
        // constructor is noexcept; a copyable T whose move may throw would be copied instead.
        Container::emplace_back(key, std::forward<T>(t));
        // Taken after the append, since growth may have moved the storage.
        return {std::prev(this->end()), true};
    }
    std::pair<iterator, bool> emplace(key_type&& key, T&& t)
    {
        // The search comes before the move, so the caller's key is still intact when it turns out
        // to be a duplicate.
        if (auto it = find(key); it != this->end())
            return {it, false};
        Container::emplace_back(std::move(key), std::forward<T>(t));
        return {std::prev(this->end()), true};
    }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t)
    {
        if (auto it = find(key); it != this->end())
            return {it, false};
        // A Key is built from the argument only here, once the key is known to be new.
        Container::emplace_back(std::forward<KeyType>(key), std::forward<T>(t));
        return {std::prev(this->end()), true};
    }

    // A missing key is added with a default T. The reference lasts only until storage grows or
    // members shift, so don't hold it while adding other keys.
    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0> T& operator[](KeyType&& key)
    {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    // A const object cannot gain a member, so a missing key throws std::out_of_range here instead
    // of being added.
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0> const T& operator[](KeyType&& key) const
    {
        return at(key);
    }

    T& at(const key_type& key) { return atKey(key); }
    const T& at(const key_type& key) const { return const_cast<OrderedObject*>(this)->atKey(key); }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0> T& at(KeyType&& key)
    {
        return atKey(key);
    }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0> const T& at(KeyType&& key) const
    {
        return const_cast<OrderedObject*>(this)->atKey(key);
    }

    size_type erase(const key_type& key) { return eraseKey(key); }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0> size_type erase(KeyType&& key)
    {
        return eraseKey(key);
    }
    // The keyed overloads above hide the vector's own erase, so the iterator forms are forwarded
    // by hand. Later pairs shift down by move assignment, which needs the non-const key, and their
    // order is kept.
    iterator erase(iterator pos) { return Container::erase(pos); }
    iterator erase(iterator first, iterator last) { return Container::erase(first, last); }

    size_type count(const key_type& key) const { return find(key) == this->end() ? 0 : 1; }
    template <class KeyType, std::enable_if_t<usableAsKey<KeyType>, int> = 0> size_type count(KeyType&& key) const
    {
        return find(key) == this->end() ? 0 : 1;
    }

    std::pair<iterator, bool> insert(value_type&& value)
    {
        // These moves are only casts: emplace takes the contents when it appends, so a rejected
        // duplicate leaves value whole.
        return emplace(std::move(value.first), std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type& value)
    {
        if (auto it = find(value.first); it != this->end())
            return {it, false};
        Container::push_back(value);
        return {std::prev(this->end()), true};
    }
    template <class InputIt,
              class = std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<InputIt>::iterator_category,
                                                             std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last)
    {
        // Pairs go in one by one, so the first of two equal keys wins: a = 1 followed by a = 2
        // leaves a = 1. Each insert scans the members again.
        for (auto it = first; it != last; ++it)
            insert(*it);
    }

private:
    template <class KeyType> T& atKey(const KeyType& key)
    {
        auto it = find(key);
        if (it == this->end())
            throw std::out_of_range("key not found");
        return it->second;
    }

    template <class KeyType> size_type eraseKey(const KeyType& key)
    {
        // Removes the first match only, and reports 0 or 1 as a map's erase by key does.
        auto it = find(key);
        if (it == this->end())
            return 0;
        Container::erase(it);
        return 1;
    }
};

}  // namespace vantorel::channels
