/**
 * @file
 * The one export macro: everything not marked with it stays inside the library.
 */
#ifndef VQTCLI_EXPORT_H
#define VQTCLI_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
/** Marks a class or function as part of the library's interface. */
#define VQTCLI_EXPORT __attribute__((visibility("default")))
#else
#define VQTCLI_EXPORT
#endif

#endif /* VQTCLI_EXPORT_H */
