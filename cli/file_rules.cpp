/*
 * Judges by stamps whether a file may still be replaced, and finds a free name for a temporary
 * file. Callers supply the stamps and do the creating; refusals are thrown as IoError.
 */
#include "file_rules.h"

#include <cstdio>
#include <random>

#include "common.h"

namespace pennwick::cli {

bool WrittenTo(const FileStamp& before, const FileStamp& now) {
    return now.size != before.size || now.modified != before.modified;
}

void RefuseHardLinks(const FileStamp& file) {
    if (file.links > 1) {
        throw IoError("has " + std::to_string(file.links) + " hard links, which a rewrite would split; left as it is");
    }
}

void CheckStillAsRecorded(const FileStamp& recorded, const std::optional<FileStamp>& now) {
    // Must come first: the next test dereferences now, and another file's times would prove
    // nothing.
    if (!now || now->id != recorded.id) {
        throw IoError("was moved or replaced while it was being formatted; left as it is");
    }
    if (WrittenTo(recorded, *now) || now->changed != recorded.changed) {
        throw IoError("was written to while it was being formatted; left as it is");
    }
}

std::string CreateTemporary(const std::string& shownFolder,
                            const std::function<Attempt(const std::string& name)>& create) {
    std::random_device device;
    for (int attempt = 0;; ++attempt) {
        // The prefix's 10 characters, 8 hex digits and the NUL take 19 bytes.
        char name[20];
        std::snprintf(name, sizeof name, ".pennwick-%08x", static_cast<unsigned>(device()));
        const Attempt result = create(name);
        if (result.outcome == Attempt::Created) return name;
        // Only a taken name is retried; attempt starts at 0, so the 101st taken name ends the
        // loop.
        if (result.outcome == Attempt::Failed || attempt == 100) {
            const std::string reason = result.outcome == Attempt::Failed ? result.reason : "no free name";
            throw IoError("cannot create a temporary file in " + shownFolder + ": " + reason);
        }
    }
}

}  // namespace pennwick::cli
