#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace vantorel::console {

// A small map that keeps insertion order; the configuration's maps are stored and compared in
// the order the operator made them, and they hold a handful of entries.
template <typename K, typename V> class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init)
        : _entries(init)
    {
    }

    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear() { _entries.clear(); }

    iterator find(const K& key)
    {
        return std::find_if(_entries.begin(), _entries.end(), [&](const value_type& e) { return e.first == key; });
    }
    const_iterator find(const K& key) const
    {
        return std::find_if(_entries.begin(), _entries.end(), [&](const value_type& e) { return e.first == key; });
    }
    bool contains(const K& key) const { return find(key) != end(); }

    // Inserts a default value at the end when the key is new.
    V& operator[](const K& key)
    {
        auto it = find(key);
        if (it != end())
            return it->second;
        _entries.emplace_back(key, V{});
        return _entries.back().second;
    }
    const V* get(const K& key) const
    {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }
    void insertOrAssign(const K& key, V value) { (*this)[key] = std::move(value); }
    bool remove(const K& key)
    {
        auto it = find(key);
        if (it == end())
            return false;
        _entries.erase(it);
        return true;
    }
    std::vector<K> keys() const
    {
        std::vector<K> out;
        for (const auto& e : _entries)
            out.push_back(e.first);
        return out;
    }

    bool operator==(const OrderedMap& other) const = default;

private:
    std::vector<value_type> _entries;
};

}  // namespace vantorel::console
