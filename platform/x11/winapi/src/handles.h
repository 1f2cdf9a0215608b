// The live objects behind the handles of one kind. A program has a few at a time, so a vector
// searched in order does; it also keeps libstdc++'s hash table code, and the pages it would touch
// at start-up, out of the process.
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

namespace WinApi {

template <class T> class THandles {
public:
  T* Find(const void* Handle) const {
    for (const auto& P : FItems)
      if (P.get() == Handle)
        return P.get();
    return nullptr;
  }
  template <class F> T* FindIf(F Pred) const {
    for (const auto& P : FItems)
      if (Pred(*P))
        return P.get();
    return nullptr;
  }
  T* Add(std::unique_ptr<T> Item) {
    FItems.push_back(std::move(Item));
    return FItems.back().get();
  }
  // Removes the object from the set and hands it over; nullptr when Handle names none.
  std::unique_ptr<T> Take(const void* Handle) {
    auto It = std::find_if(FItems.begin(), FItems.end(), [&](const auto& P) { return P.get() == Handle; });
    if (It == FItems.end())
      return nullptr;
    std::unique_ptr<T> Item = std::move(*It);
    FItems.erase(It);
    return Item;
  }
  std::vector<T*> All() const {
    std::vector<T*> R;
    for (const auto& P : FItems)
      R.push_back(P.get());
    return R;
  }

private:
  std::vector<std::unique_ptr<T>> FItems;
};

} // namespace WinApi
