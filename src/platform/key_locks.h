// One mutex per key while somebody holds it: a second fetch of the same song or set waits for the
// first and then finds its file, while fetches of other keys run beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace platform {

template <class Key>
class KeyLocks {
public:
    // The key's mutex, made when nobody holds one for it. The entries of keys nobody holds any
    // more are dropped on the way, so the table stays as small as the fetches running.
    std::shared_ptr<std::mutex> get(const Key& key) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = locks_.begin(); it != locks_.end();) {
            it = it->second.expired() ? locks_.erase(it) : std::next(it);
        }
        auto& weak = locks_[key];
        auto lock = weak.lock();
        if (!lock) {
            lock = std::make_shared<std::mutex>();
            weak = lock;
        }
        return lock;
    }

    // Keys with an entry: for tests.
    std::size_t size() {
        std::lock_guard<std::mutex> guard(mutex_);
        return locks_.size();
    }

private:
    std::mutex mutex_;
    std::map<Key, std::weak_ptr<std::mutex>> locks_;
};

}  // namespace platform
