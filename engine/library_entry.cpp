// The engine library needs no start-up call and keeps no per-thread state; loading and
// unloading it do nothing.
