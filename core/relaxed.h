// Fields of plain records that several threads read and write without a lock (GPS_INFO):
// each access is a relaxed atomic operation on the field itself, so the record keeps its
// layout and stays trivially copyable while concurrent access stays defined.
#pragma once

#include <atomic>
#include <type_traits>

template <class T>
inline T LoadRelaxed(const T& field) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T, class V>
inline void StoreRelaxed(T& field, V value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}
