// The module is built with hidden visibility; only what carries ORVA_EXPORT
// appears in its dynamic symbol table.
#ifndef ORVA_UTIL_EXPORT_H
#define ORVA_UTIL_EXPORT_H

#define ORVA_EXPORT __attribute__((visibility("default")))

#endif
