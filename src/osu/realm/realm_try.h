// Early return on a failed reader step; every failure is the same text, so nothing is carried.
#pragma once

#define REALM_CONCAT_INNER(a, b) a##b
#define REALM_CONCAT(a, b) REALM_CONCAT_INNER(a, b)
#define REALM_TRY_IMPL(tmp, decl, expr)            \
    auto tmp = (expr);                             \
    if (!tmp) return ::osu::realm::RealmFailure{}; \
    decl = std::move(tmp).value()
#define REALM_TRY(decl, expr) REALM_TRY_IMPL(REALM_CONCAT(realm_try_, __LINE__), decl, expr)
#define REALM_CHECK(cond)                            \
    if (!(cond)) return ::osu::realm::RealmFailure { \
        }
