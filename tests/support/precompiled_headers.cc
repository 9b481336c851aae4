// The source of the target that compiles the test programs' shared precompiled header
// (tests/CMakeLists.txt); it needs one source, and has nothing else to hold.
