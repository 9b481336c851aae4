// Which builds carry the measures against one processor family's or allocator's quirks: the
// reply copy that avoids `rep movsb` at a short forward distance, and the long text's move to a
// block that glibc maps on its own and the kernel may back with huge pages. Both pay on x86-64
// with glibc, where bench/internals_bench.cc shows each beside what it replaces; elsewhere (the
// device's 32-bit ARM among them) the plain copy and the plain growth are used.
#ifndef VQTCLI_CLI_PLATFORM_QUIRKS_H
#define VQTCLI_CLI_PLATFORM_QUIRKS_H

#if defined(__x86_64__) && defined(__GLIBC__)
#define VQTCLI_X86_64_GLIBC 1
#else
#define VQTCLI_X86_64_GLIBC 0
#endif

#endif  // VQTCLI_CLI_PLATFORM_QUIRKS_H
