// Writes text values into a registry hive file: how the build tree and an install get the
// machine hive that names the folders of the editor's components.
//   quen-register HIVE_FILE KEY NAME VALUE [KEY NAME VALUE ...]

#include <cstdio>

#include "platform/registry/Hive.h"

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: quen-register HIVE_FILE KEY NAME VALUE [KEY NAME VALUE ...]\n");
        return 2;
    }
    // The machine's hive: a rollback journal, so that it is read without companion files.
    quen::registry::Hive hive(argv[1], quen::registry::Journal::Rollback);
    if (!hive.isPersistent()) {
        std::fprintf(stderr, "quen-register: cannot use the hive file %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 2 < argc; i += 3) {
        if (!hive.writeValue(argv[i], argv[i + 1], quen::registry::Value(std::string(argv[i + 2])))) {
            std::fprintf(stderr, "quen-register: cannot write %s\\%s\n", argv[i], argv[i + 1]);
            return 1;
        }
    }
    if (!hive.flush(10000)) {
        std::fprintf(stderr, "quen-register: the hive file %s stayed locked by another program\n", argv[1]);
        return 1;
    }
    return 0;
}
