// Results that go to regular files: written to a temporary file beside the
// target and renamed over it only when complete, so that a failure or an
// interruption leaves the target as it was and no temporary file behind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common.h"
#include "file_rules.h"
#include "source.h"

namespace pennwick::cli {

class Replacement;

// A regular file that a result will replace, found through any symbolic
// links, and recorded as it was when it was opened: what it is (so that a
// file put in its place meanwhile is not overwritten) and what a rewrite
// keeps of it (mode, owner, group, extended attributes or ACLs).
class RewriteTarget {
public:
    // For --in-place: opens the file to be read and rewritten. Refuses, with
    // IoError, anything but a regular file with a single name.
    static RewriteTarget ForInPlace(const FilePath& path);

    // For --output: a regular file, or a path that names nothing yet, which
    // the result will replace; nothing when the path names a device, a FIFO
    // or a socket, which are written straight.
    static std::optional<RewriteTarget> ForOutput(const FilePath& path);

    RewriteTarget(RewriteTarget&&) noexcept;
    RewriteTarget& operator=(RewriteTarget&&) noexcept;
    ~RewriteTarget();

    // The content of the file as it was opened, read while this lives: by
    // ForInPlace, or by ForOutput where -o names the input (which it opened
    // for reading, as it could be read).
    Source Contents();

    // The file that will be replaced; none for a path that names nothing yet.
    std::optional<FileId> File() const;

    // Creates the temporary file that will replace the target.
    Replacement Begin();

    struct State;

private:
    explicit RewriteTarget(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend class Replacement;
};

// The temporary file: created exclusively, readable by its owner alone until
// it is complete (on Windows created with the target's ACL), removed unless
// committed (also on SIGINT, SIGTERM and SIGHUP, or Ctrl+C, Ctrl+Break and a
// closed console on Windows).
class Replacement {
public:
    Replacement(Replacement&&) noexcept;
    Replacement& operator=(Replacement&&) = delete;
    ~Replacement();

    void Write(std::string_view bytes);

    // Flushes the file, gives it what the target had, checks that the target
    // is still the file that was recorded and renames the file over it.
    // Returns which file now holds the result.
    FileId Commit();

    struct Temporary;

private:
    Replacement(RewriteTarget::State& target, std::unique_ptr<Temporary> temporary);
    RewriteTarget::State* target_;
    std::unique_ptr<Temporary> temporary_;
    friend class RewriteTarget;
};

// Makes SIGINT, SIGTERM and SIGHUP (on Windows: the console's control events)
// remove a temporary file before the process ends as they would end it.
void RemoveTemporaryFilesOnInterrupt();

}  // namespace pennwick::cli
