#pragma once

// Sanitizer runtimes replace the C allocator themselves; a test binary that replaced it as well would hand memory
// from one allocator to the other and crash. Code that counts allocations through the C allocator checks this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KREVO_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KREVO_TEST_SANITIZED 1
 #endif
#endif

#ifndef KREVO_TEST_SANITIZED
 #define KREVO_TEST_SANITIZED 0
#endif
