#include "core/file_system_rules.h"

#include "core/mount_table.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_set>

namespace zentaro {
namespace {

// The up-case table that the exFAT format recommends and that formatting
// tools write, as runs: `count` code units from `first`, `stride` apart, each
// mapped to itself plus `delta`. It differs from Unicode's simple upper case
// (ǅ, µ, ı, ſ stay themselves; Ⱥ maps to ⱥ), so it is kept as written.
struct UpcaseRun {
  std::uint16_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};
constexpr UpcaseRun kExfatUpcase[] = {
    {0x0061, 26, 1, -32},  {0x00E0, 23, 1, -32},   {0x00F8, 7, 1, -32},   {0x00FF, 1, 1, 121},
    {0x0101, 24, 2, -1},   {0x0133, 3, 2, -1},     {0x013A, 8, 2, -1},    {0x014B, 23, 2, -1},
    {0x017A, 3, 2, -1},    {0x0180, 1, 1, 195},    {0x0183, 2, 2, -1},    {0x0188, 1, 1, -1},
    {0x018C, 1, 1, -1},    {0x0192, 1, 1, -1},     {0x0195, 1, 1, 97},    {0x0199, 1, 1, -1},
    {0x019A, 1, 1, 163},   {0x019E, 1, 1, 130},    {0x01A1, 3, 2, -1},    {0x01A8, 1, 1, -1},
    {0x01AD, 1, 1, -1},    {0x01B0, 1, 1, -1},     {0x01B4, 2, 2, -1},    {0x01B9, 1, 1, -1},
    {0x01BD, 1, 1, -1},    {0x01BF, 1, 1, 56},     {0x01C6, 1, 1, -2},    {0x01C9, 1, 1, -2},
    {0x01CC, 1, 1, -2},    {0x01CE, 8, 2, -1},     {0x01DD, 1, 1, -79},   {0x01DF, 9, 2, -1},
    {0x01F3, 1, 1, -2},    {0x01F5, 1, 1, -1},     {0x01F9, 20, 2, -1},   {0x0223, 9, 2, -1},
    {0x023A, 1, 1, 10795}, {0x023C, 1, 1, -1},     {0x023E, 1, 1, 10792}, {0x0242, 1, 1, -1},
    {0x0247, 5, 2, -1},    {0x0253, 1, 1, -210},   {0x0254, 1, 1, -206},  {0x0256, 2, 1, -205},
    {0x0259, 1, 1, -202},  {0x025B, 1, 1, -203},   {0x0260, 1, 1, -205},  {0x0263, 1, 1, -207},
    {0x0268, 1, 1, -209},  {0x0269, 1, 1, -211},   {0x026B, 1, 1, 10743}, {0x026F, 1, 1, -211},
    {0x0272, 1, 1, -213},  {0x0275, 1, 1, -214},   {0x027D, 1, 1, 10727}, {0x0280, 1, 1, -218},
    {0x0283, 1, 1, -218},  {0x0288, 1, 1, -218},   {0x0289, 1, 1, -69},   {0x028A, 2, 1, -217},
    {0x028C, 1, 1, -71},   {0x0292, 1, 1, -219},   {0x037B, 3, 1, 130},   {0x03AC, 1, 1, -38},
    {0x03AD, 3, 1, -37},   {0x03B1, 17, 1, -32},   {0x03C2, 1, 1, -31},   {0x03C3, 9, 1, -32},
    {0x03CC, 1, 1, -64},   {0x03CD, 2, 1, -63},    {0x03D9, 12, 2, -1},   {0x03F2, 1, 1, 7},
    {0x03F8, 1, 1, -1},    {0x03FB, 1, 1, -1},     {0x0430, 32, 1, -32},  {0x0450, 16, 1, -80},
    {0x0461, 17, 2, -1},   {0x048B, 27, 2, -1},    {0x04C2, 7, 2, -1},    {0x04CF, 1, 1, -15},
    {0x04D1, 34, 2, -1},   {0x0561, 38, 1, -48},   {0x1D7D, 1, 1, 3814},  {0x1E01, 75, 2, -1},
    {0x1EA1, 45, 2, -1},   {0x1F00, 8, 1, 8},      {0x1F10, 6, 1, 8},     {0x1F20, 8, 1, 8},
    {0x1F30, 8, 1, 8},     {0x1F40, 6, 1, 8},      {0x1F51, 4, 2, 8},     {0x1F60, 8, 1, 8},
    {0x1F70, 2, 1, 74},    {0x1F72, 4, 1, 86},     {0x1F76, 2, 1, 100},   {0x1F78, 2, 1, 128},
    {0x1F7A, 2, 1, 112},   {0x1F7C, 2, 1, 126},    {0x1F80, 8, 1, 8},     {0x1F90, 8, 1, 8},
    {0x1FA0, 8, 1, 8},     {0x1FB0, 2, 1, 8},      {0x1FB3, 1, 1, 9},     {0x1FCC, 1, 1, -9},
    {0x1FD0, 2, 1, 8},     {0x1FE0, 2, 1, 8},      {0x1FE5, 1, 1, 7},     {0x1FFC, 1, 1, -9},
    {0x214E, 1, 1, -28},   {0x2170, 16, 1, -16},   {0x2184, 1, 1, -1},    {0x24D0, 26, 1, -26},
    {0x2C30, 47, 1, -48},  {0x2C61, 1, 1, -1},     {0x2C68, 3, 2, -1},    {0x2C76, 1, 1, -1},
    {0x2C81, 50, 2, -1},   {0x2D00, 38, 1, -7264}, {0xFF41, 26, 1, -32},
};

const std::array<char16_t, 0x10000>& exfat_upcase_table() {
  static const std::array<char16_t, 0x10000> table = [] {
    std::array<char16_t, 0x10000> made{};
    for (std::size_t c = 0; c < made.size(); ++c) made[c] = static_cast<char16_t>(c);
    for (const UpcaseRun& run : kExfatUpcase) {
      for (std::uint32_t i = 0; i < run.count; ++i) {
        const std::uint32_t c = run.first + i * run.stride;
        made[c] = static_cast<char16_t>(static_cast<std::int32_t>(c) + run.delta);
      }
    }
    return made;
  }();
  return table;
}

// The code point of the UTF-8 sequence at `at`, advancing `at`; -1 (and one
// byte) for bytes that are no well-formed sequence.
std::int32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  std::int32_t code = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return -1;
  }
  if (at + length > text.size()) {
    ++at;
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++at;
    return -1;
  }
  at += length;
  return code;
}

void append_utf8(std::string& out, std::int32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Unicode's full case folding; bytes that are not UTF-8 fold to replacement
// characters, which only makes more names collide.
std::string full_fold(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  std::u16string utf16(name.size() + 1, u'\0');
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, name.data(),
                       static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(name);
  std::u16string folded(static_cast<std::size_t>(length) * 3 + 1, u'\0');
  const int32_t folded_length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()),
                                              utf16.data(), length, U_FOLD_CASE_DEFAULT, &status);
  std::string out(static_cast<std::size_t>(folded_length) * 3 + 1, '\0');
  int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, folded.data(),
              folded_length, &status);
  if (U_FAILURE(status)) return std::string(name);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

bool is_windows_reserved(unsigned char c) {
  switch (c) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return c >= 0x01 && c <= 0x1F;
  }
}

// A name part Windows keeps for a device, whatever follows its first dot
// ("con.txt", "LPT1.tar.gz"), and blanks before that dot, which Windows
// drops. COM and LPT take a digit or a superscript one, two or three.
bool is_windows_device_name(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

// What SMB takes of a name part beyond its characters.
bool is_windows_name_part(std::string_view part) {
  if (part == "." || part == "..") return true;  // path steps, judged elsewhere
  if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return false;
  return !is_windows_device_name(part);
}

// The rules of an SMB share, however it is reached. The server decides,
// and a Windows-like one is the common case; what it refuses is refused
// here, or the share may answer with errors for a while. Case is as the
// folder answers (see the plan), simple upper case until it does.
FileSystemRules smb_share_rules() {
  FileSystemRules rules;
  rules.kind = FileSystemKind::kCifs;
  rules.case_rule = CaseRule::kSimpleUpper;
  rules.refuses_windows_characters = true;
  rules.refuses_windows_names = true;
  // A part of 255 UTF-16 units on a Windows server, of 255 bytes on a
  // Linux one; a UTF-8 name never has more units than bytes.
  rules.max_part_bytes = 255;
  return rules;
}

// The first part of `folder` beneath `mount_point`; nullopt when `folder`
// is not beneath it.
std::optional<std::string_view> first_part_beneath(std::string_view folder,
                                                   std::string_view mount_point) {
  while (mount_point.size() > 1 && mount_point.back() == '/') mount_point.remove_suffix(1);
  if (mount_point == "/") mount_point = {};
  if (folder.substr(0, mount_point.size()) != mount_point) return std::nullopt;
  std::string_view rest = folder.substr(mount_point.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.substr(0, rest.find('/'));
}

bool has_option(std::string_view options, std::string_view wanted) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    std::string_view option = options.substr(0, comma);
    if (option == wanted) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

// A FUSE block device's driver, known by the kind of its volume.
FileSystemRules rules_of_fuse_kind(FileSystemKind kind, std::string_view options) {
  switch (kind) {
    case FileSystemKind::kExfat:
      return rules_for_mount("fuse.exfat", options);
    case FileSystemKind::kFat: {
      FileSystemRules rules = rules_for_mount("vfat", options);
      rules.fat_attributes = false;
      return rules;
    }
    case FileSystemKind::kNtfs:
      return rules_for_mount("fuse.ntfs-3g", options);
    default:
      return rules_for_mount("fuseblk", options);
  }
}

std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A FUSE block device (or image file) does not name its driver: read its boot
// sector where this process may, else ask the folder what it refuses.
FileSystemRules rules_of_fuse_block_device(int dirfd, const MountEntry& entry) {
  const std::string& source = entry.source;
  int device = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (device >= 0) {
    char sector[512];
    const ssize_t got = ::pread(device, sector, sizeof sector, 0);
    ::close(device);
    if (got == static_cast<ssize_t>(sizeof sector)) {
      const FileSystemKind kind = kind_of_boot_sector(std::string_view(sector, sizeof sector));
      if (kind != FileSystemKind::kUnknown) return rules_of_fuse_kind(kind, entry.options);
    }
  }
  char attributes[4];
  if (::fgetxattr(dirfd, "system.ntfs_attrib", attributes, sizeof attributes) >= 0) {
    return rules_of_fuse_kind(FileSystemKind::kNtfs, entry.options);
  }
  // Looking up a name that is not UTF-8 creates nothing; a file system that
  // stores names as UTF-16 refuses it, and of the FUSE block-device drivers
  // that are not NTFS that is exFAT's.
  struct stat st;
  if (::fstatat(dirfd, "\xFF", &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == EILSEQ) {
    return rules_of_fuse_kind(FileSystemKind::kExfat, entry.options);
  }
  return rules_of_fuse_kind(FileSystemKind::kUnknown, entry.options);
}

// Where the open folder `dirfd` is now; empty when that cannot be told.
std::string path_of_open_folder(int dirfd) {
  std::error_code error;
  const std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(dirfd), error);
  return error ? std::string() : path.string();
}

// The folder's own file system kind from its magic, where it has rules.
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kMsdosMagic = 0x4d44;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kSmbMagic = 0x517B;
constexpr long kFuseMagic = 0x65735546;

const char* type_of_magic(long magic) {
  switch (magic) {
    case kExfatMagic:
      return "exfat";
    case kMsdosMagic:
      return "vfat";
    case kNtfs3Magic:
      return "ntfs3";
    case kNtfsMagic:
      return "ntfs";
    case kCifsMagic:
    case kSmbMagic:
      return "cifs";
    case kSmb2Magic:
      return "smb3";
    case kFuseMagic:
      return "fuse";
    default:
      return nullptr;
  }
}

}  // namespace

bool FileSystemRules::accepts(std::string_view name) const {
  if (!has_name_rules()) return true;
  for (unsigned char c : name) {
    if (refuses_windows_characters && is_windows_reserved(c)) return false;
    if (ascii_only && (c < 0x20 || c >= 0x7F)) return false;
  }
  if (needs_utf8) {
    for (std::size_t at = 0; at < name.size();) {
      if (next_code_point(name, at) < 0) return false;
    }
  }
  if (refuses_windows_names || max_part_bytes != 0) {
    for (std::size_t at = 0; at <= name.size();) {
      std::size_t end = name.find('/', at);
      if (end == std::string_view::npos) end = name.size();
      const std::string_view part = name.substr(at, end - at);
      if (max_part_bytes != 0 && part.size() > max_part_bytes) return false;
      if (refuses_windows_names && !is_windows_name_part(part)) return false;
      at = end + 1;
    }
  }
  return true;
}

std::string FileSystemRules::case_key(std::string_view name) const {
  std::string key;
  key.reserve(name.size());
  switch (case_rule) {
    case CaseRule::kExact:
    case CaseRule::kProbe:
      return std::string(name);
    case CaseRule::kAsciiUpper:
      for (char c : name) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      return key;
    case CaseRule::kFullFold:
      return full_fold(name);
    case CaseRule::kExfatUpcase:
    case CaseRule::kSimpleUpper:
      break;
  }
  const bool exfat = case_rule == CaseRule::kExfatUpcase;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t start = at;
    std::int32_t code = next_code_point(name, at);
    if (code < 0) {
      key += name[start];  // kept as it is: only real letters can match
      continue;
    }
    // Both tables map one UTF-16 unit to one: beyond the first plane a
    // character is its own key.
    if (code < 0x10000) {
      if (exfat) {
        code = exfat_upcase_table()[static_cast<std::size_t>(code)];
      } else {
        const UChar32 upper = u_toupper(code);
        if (upper < 0x10000) code = upper;
      }
    }
    append_utf8(key, code);
  }
  return key;
}

bool FileSystemRules::same_name(std::string_view a, std::string_view b) const {
  if (a == b) return true;
  return ignores_case() && case_key(a) == case_key(b);
}

FileSystemRules rules_for_mount(std::string_view type, std::string_view options) {
  FileSystemRules rules;
  if (type == "exfat" || type == "fuse.exfat" || type == "fuse.exfat-fuse") {
    rules.kind = FileSystemKind::kExfat;
    rules.case_rule = CaseRule::kExfatUpcase;
    rules.refuses_windows_characters = true;
    rules.needs_utf8 = true;
    rules.fat_attributes = type == "exfat";
  } else if (type == "vfat" || type == "msdos") {
    rules.kind = FileSystemKind::kFat;
    rules.case_rule = CaseRule::kSimpleUpper;
    rules.refuses_windows_characters = true;
    rules.needs_utf8 = has_option(options, "utf8") || has_option(options, "iocharset=utf8");
    rules.fat_attributes = true;
  } else if (type == "fuse.fusefat") {
    rules.kind = FileSystemKind::kFuseFat;
    rules.case_rule = CaseRule::kAsciiUpper;
    rules.refuses_windows_characters = true;
    rules.ascii_only = true;
  } else if (type == "ntfs3" || type == "ntfs" || type == "fuse.ntfs-3g" || type == "fuse.ntfs" ||
             type == "fuse.lowntfs-3g") {
    // Linux drivers keep NTFS's POSIX namespace: case counts and Windows'
    // reserved characters are taken, unless mounted to behave as Windows.
    rules.kind = FileSystemKind::kNtfs;
    const bool ignores_case = has_option(options, "nocase") || has_option(options, "ignore_case");
    rules.case_rule = ignores_case ? CaseRule::kSimpleUpper : CaseRule::kExact;
    rules.refuses_windows_characters = has_option(options, "windows_names");
    rules.needs_utf8 = true;
    rules.ntfs_attributes = true;
  } else if (type == "cifs" || type == "smb3") {
    rules = smb_share_rules();
    // The client maps reserved characters to private ones when mounted to.
    rules.refuses_windows_characters =
        !has_option(options, "mapposix") && !has_option(options, "mapchars");
  } else if (type == "fuse.smbnetfs" || type == "fuse.fusesmb") {
    rules = smb_share_rules();
    // It hands names on as UTF-16: bytes that are not UTF-8 cannot pass.
    rules.needs_utf8 = true;
  } else if (type == "fuseblk" || type == "fuse" || type.substr(0, 5) == "fuse.") {
    rules.kind = FileSystemKind::kUnknown;
    rules.case_rule = CaseRule::kProbe;
  }
  return rules;
}

FileSystemRules rules_for_mounted_folder(const MountEntry& entry, std::string_view folder) {
  // The first part beneath the mount names the place: gvfs's
  // "smb-share:server=nas,share=photos", kio-fuse's protocol ("smb").
  const bool gvfs = entry.type == "fuse.gvfsd-fuse";
  const bool kio = entry.type == "fuse.kio-fuse";
  if (!gvfs && !kio) return rules_for_mount(entry.type, entry.options);
  const std::optional<std::string_view> place = first_part_beneath(folder, entry.mount_point);
  const bool smb =
      !place || place->empty() || (gvfs ? place->substr(0, 10) == "smb-share:" : *place == "smb");
  if (!smb) return rules_for_mount(entry.type, entry.options);
  return rules_for_mount("fuse.smbnetfs", entry.options);
}

FileSystemKind kind_of_boot_sector(std::string_view sector) {
  if (sector.size() < 512) return FileSystemKind::kUnknown;
  if (sector.substr(3, 8) == "EXFAT   ") return FileSystemKind::kExfat;
  if (sector.substr(3, 8) == "NTFS    ") return FileSystemKind::kNtfs;
  if (sector.substr(54, 5) == "FAT12" || sector.substr(54, 5) == "FAT16" ||
      sector.substr(82, 5) == "FAT32") {
    return FileSystemKind::kFat;
  }
  return FileSystemKind::kUnknown;
}

bool find_mount_entry(std::string_view mountinfo, unsigned major, unsigned minor,
                      MountEntry& entry) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  bool found = false;
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size();) {
      std::size_t blank = line.find(' ', at);
      if (blank == std::string_view::npos) blank = line.size();
      fields.push_back(line.substr(at, blank - at));
      at = blank + 1;
    }
    if (fields.size() < 10 || fields[2] != device) continue;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;
    // The last mount of the device is the one in effect.
    entry.mount_point = unescape_mount_field(fields[4]);
    entry.type = std::string(fields[dash + 1]);
    entry.source = std::string(fields[dash + 2]);
    entry.options = std::string(fields[5]);
    if (dash + 3 < fields.size()) {
      entry.options += ',';
      entry.options += fields[dash + 3];
    }
    found = true;
  }
  return found;
}

FileSystemRules detect_file_system_rules(int dirfd) {
  struct statfs fs;
  if (::fstatfs(dirfd, &fs) != 0) return rules_for_mount("fuse", "");
  const char* type = type_of_magic(static_cast<long>(fs.f_type));
  if (type == nullptr) return {};
  struct stat st;
  MountEntry entry;
  if (::fstat(dirfd, &st) != 0 || !find_mount_entry(read_whole("/proc/self/mountinfo"),
                                                    major(st.st_dev), minor(st.st_dev), entry)) {
    return rules_for_mount(type, "");
  }
  // A FUSE mount without a subtype does not name its driver either.
  if (entry.type == "fuseblk" || entry.type == "fuse")
    return rules_of_fuse_block_device(dirfd, entry);
  return rules_for_mounted_folder(entry, path_of_open_folder(dirfd));
}

bool has_system_attribute(int dirfd, const char* name, const FileSystemRules& rules) {
  if (!rules.fat_attributes && !rules.ntfs_attributes) return false;
  // Read-only and non-blocking: a FIFO or device is no file here anyway.
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool system = false;
  if (rules.fat_attributes) {
    std::uint32_t attributes = 0;
    system = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0 && (attributes & ATTR_SYS);
  }
  if (!system && rules.ntfs_attributes) {
    constexpr std::uint32_t kSystem = 0x4;  // FILE_ATTRIBUTE_SYSTEM
    unsigned char be[4];
    std::uint32_t native = 0;
    if (::fgetxattr(fd, "system.ntfs_attrib_be", be, sizeof be) == sizeof be) {
      system = (be[3] & kSystem) != 0;
    } else if (::fgetxattr(fd, "system.ntfs_attrib", &native, sizeof native) == sizeof native) {
      system = (native & kSystem) != 0;
    }
  }
  ::close(fd);
  return system;
}

bool is_desktop_metadata_name(std::string_view name, const FileSystemRules& rules) {
  static constexpr std::string_view kNames[] = {".directory", ".DS_Store", "Thumbs.db",
                                                "desktop.ini"};
  for (std::string_view metadata : kNames) {
    if (name.size() == metadata.size() && rules.same_name(name, metadata)) return true;
  }
  return false;
}

void drop_system_files(int dirfd, const FileSystemRules& rules, std::vector<std::string>& files,
                       std::vector<std::string>* dropped) {
  // Keeps the order of the files that stay.
  const auto drop_where = [&](auto goes) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (goes(files[i])) {
        if (dropped) dropped->push_back(std::move(files[i]));
      } else {
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
      }
    }
    files.resize(kept);
  };
  const bool attributes = rules.fat_attributes || rules.ntfs_attributes;
  drop_where([&](const std::string& name) {
    return is_desktop_metadata_name(name, rules) ||
           (attributes && has_system_attribute(dirfd, name.c_str(), rules));
  });
  const bool companions = std::any_of(files.begin(), files.end(), [](const std::string& name) {
    return name.compare(0, 2, "._") == 0;
  });
  if (!companions) return;
  std::unordered_set<std::string> keys;
  keys.reserve(files.size());
  for (const std::string& name : files) keys.insert(rules.case_key(name));
  drop_where([&](const std::string& name) {
    return name.size() > 2 && name.compare(0, 2, "._") == 0 &&
           keys.count(rules.case_key(std::string_view(name).substr(2)));
  });
}

}  // namespace zentaro
