// What every platform checks of a file before it reads it or replaces it,
// the names of its temporary files, and the words it uses when it refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pennwick::cli {

// Which file: the device (volume) and the file's number on it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

// A file as it was seen through an open descriptor or handle: which file, how
// many names it has, its size and its times of last write and last change
// (in the system's units: nanoseconds on POSIX, 100-nanosecond ticks on
// Windows; the change time is 0 where the system keeps none).
struct FileStamp {
    FileId id;
    std::uint64_t links = 1;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// Whether the file's content was written to between two looks at it.
bool WrittenTo(const FileStamp& before, const FileStamp& now);

// Throws IoError for a file whose rewrite would split its hard links.
void RefuseHardLinks(const FileStamp& file);

// Just before a result replaces `recorded`: throws IoError unless the name
// still holds that file (`now`; none when the name holds nothing), neither
// written to nor changed in any other way (its change time catches a write
// whose time of last write was set back).
void CheckStillAsRecorded(const FileStamp& recorded, const std::optional<FileStamp>& now);

// What a path names when it is not a regular file.
inline constexpr char kIsDirectory[] = "is a directory";
inline constexpr char kIsDevice[] = "is a device, not a regular file";
inline constexpr char kIsFifo[] = "is a FIFO, not a regular file";
inline constexpr char kIsSocket[] = "is a socket, not a regular file";
inline constexpr char kIsNotRegular[] = "is not a regular file";
// For a standard stream that was closed when the program started.
inline constexpr char kIsClosed[] = "is closed";
// For the folder of a file to be replaced, when it cannot be opened.
inline std::string CannotOpenFolder(const std::string& shownFolder, const std::string& reason) {
    return "cannot open the folder " + shownFolder + ": " + reason;
}

// For an input that is the very file its result would be written into.
inline constexpr char kInputIsOutput[] = "input file is output file";
// For a file written to between two passes over it, when nothing was written.
inline constexpr char kWrittenMeanwhile[] = "was written to while it was being formatted; try again";
// For a new file's name taken by someone else before the result got there.
inline constexpr char kCreatedMeanwhile[] =
    "was created by someone else while it was being formatted; left as it is";
// For a file of another owner, which a rewrite by this user would leave this
// user's (the result is a new file), its owner locked out of it.
inline constexpr char kAnotherUsersFile[] =
    "belongs to another user, and a rewrite would make it this user's; left as it is";

// How one attempt to create a temporary file under a fresh name went.
struct Attempt {
    enum Outcome { Created, NameTaken, Failed } outcome;
    std::string reason;  // why it failed
};

// Creates a temporary file through `create`, trying fresh names of the form
// .pennwick-XXXXXXXX; returns the name it got. Throws IoError naming
// `shownFolder` when creating fails or 100 names are all taken.
std::string CreateTemporary(const std::string& shownFolder,
                            const std::function<Attempt(const std::string& name)>& create);

}  // namespace pennwick::cli
