#pragma once
// Whether the tests run under AddressSanitizer: some rows then shrink their inputs
// (the sanitizers slow every byte down many times) or give way where the sanitizers'
// own runtime needs what the row takes away.

namespace quillox::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace quillox::testing
