#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// The kinds of file system whose names follow rules of their own.
enum class FileSystemKind {
  kPlain,    ///< POSIX names: any bytes but '/' and NUL, case kept apart
  kExfat,    ///< kernel exfat or exfat-fuse
  kFat,      ///< kernel vfat/msdos
  kFuseFat,  ///< fusefat: printable ASCII long names only
  kNtfs,     ///< kernel ntfs3 or ntfs-3g
  kCifs,     ///< SMB shares: the kernel's cifs/smb3, or a FUSE client of SMB
  kUnknown,  ///< a FUSE or other file system that does not tell
};

/// How a file system tells two names apart.
enum class CaseRule {
  kExact,        ///< byte for byte
  kExfatUpcase,  ///< through exFAT's recommended up-case table, per UTF-16 unit
  kSimpleUpper,  ///< Unicode simple upper case, per UTF-16 unit (NTFS $UpCase, FAT, CIFS)
  kAsciiUpper,   ///< ASCII letters only
  kFullFold,     ///< Unicode full case folding: ignores case, how is not known
  kProbe,        ///< unknown: the plan asks the folder
};

/// What a folder's file system does with names, beyond the POSIX rules.
struct FileSystemRules {
  FileSystemKind kind = FileSystemKind::kPlain;
  CaseRule case_rule = CaseRule::kExact;
  /// `" * : < > ? \ |` and U+0001–U+001F are refused.
  bool refuses_windows_characters = false;
  /// Names are stored as UTF-16: bytes that are not UTF-8 are refused.
  bool needs_utf8 = false;
  /// Only printable ASCII is taken (DEL refused too).
  bool ascii_only = false;
  /// The names Windows keeps for devices (CON, NUL, COM1, LPT1... with or
  /// without an extension) and names ending in '.' or ' ' are refused.
  bool refuses_windows_names = false;
  /// The longest name part taken, in bytes; 0 for no limit of its own.
  std::size_t max_part_bytes = 0;
  /// Files may carry a "system" attribute: FAT attribute bits by ioctl.
  bool fat_attributes = false;
  /// Files may carry a "system" attribute: NTFS attributes by extended attribute.
  bool ntfs_attributes = false;

  /// True when some name that POSIX takes is refused here.
  bool has_name_rules() const {
    return refuses_windows_characters || needs_utf8 || ascii_only || refuses_windows_names ||
           max_part_bytes != 0;
  }
  /// True when two spellings of one name are one entry here.
  bool ignores_case() const {
    return case_rule != CaseRule::kExact && case_rule != CaseRule::kProbe;
  }
  /// True when this file system takes `name` (a name or a relative path;
  /// '/' separates parts and is not judged).
  bool accepts(std::string_view name) const;
  /// `name` as this file system compares names: equal keys name one entry.
  /// `name` itself where case counts (and for kProbe).
  std::string case_key(std::string_view name) const;
  /// True when the file system takes `a` and `b` for one name.
  bool same_name(std::string_view a, std::string_view b) const;
};

/// The rules of a file system from its mount-table type (as /proc/self/mountinfo
/// gives it, "fuse.exfat" included) and its mount options (both the mount's
/// and the super block's, comma-separated). "fuseblk" is kUnknown: its
/// driver is told by detect_file_system_rules.
FileSystemRules rules_for_mount(std::string_view type, std::string_view options);

/// The kind a boot sector's identifiers name (its first 512 bytes);
/// kUnknown when none.
FileSystemKind kind_of_boot_sector(std::string_view sector);

/// The mount-table line of /proc/self/mountinfo whose device is
/// `major:minor`; its type (with subtype), source, options and mount point
/// (escapes decoded).
struct MountEntry {
  std::string type;
  std::string source;
  std::string options;
  std::string mount_point;
};
bool find_mount_entry(std::string_view mountinfo, unsigned major, unsigned minor,
                      MountEntry& entry);

/// The rules of the folder at the absolute path `folder` on the mount
/// `entry`. Some FUSE mounts reach several kinds of places, told apart by the
/// path beneath the mount point: a desktop's SMB client (gvfs's
/// "smb-share:…", kio-fuse's "smb/…") and smbnetfs get the rules of an SMB
/// share; a path that cannot be placed (empty, not beneath the mount point)
/// on such a mount gets them too, since a name the share refuses may make it
/// stop answering.
FileSystemRules rules_for_mounted_folder(const MountEntry& entry, std::string_view folder);

/// The rules of the file system that holds the open folder `dirfd`: its type
/// from fstatfs, for FUSE and network file systems from the mount table, for
/// a FUSE block device from the device's boot sector where it can be read,
/// else from what the folder answers (an NTFS extended attribute, a refusal
/// of bytes that are not UTF-8). Creates nothing.
FileSystemRules detect_file_system_rules(int dirfd);

/// True when the file `name` in `dirfd` carries the system attribute of its
/// file system (FAT/exFAT attribute bits, NTFS attributes); false where the
/// file system or driver does not expose one.
bool has_system_attribute(int dirfd, const char* name, const FileSystemRules& rules);

/// Names that desktops write into folders for themselves and that stand in
/// for the system attribute: ".directory", ".DS_Store", "Thumbs.db",
/// "desktop.ini" (compared as the file system compares names).
bool is_desktop_metadata_name(std::string_view name, const FileSystemRules& rules);

/// Removes from `files` (the folder's file entries) those that are not to be
/// listed: desktop metadata files, AppleDouble "._name" companions of a
/// remaining `name`, and files that carry the system attribute; adds them
/// to `dropped` when given.
void drop_system_files(int dirfd, const FileSystemRules& rules, std::vector<std::string>& files,
                       std::vector<std::string>* dropped = nullptr);

}  // namespace zentaro
