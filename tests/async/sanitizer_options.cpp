// Under the sanitizers an allocation that cannot be had must come back as null, as it does
// without them, so that the ring's handling of it can be tested. Options from the environment
// still apply on top of these.

extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
