/*
 * Tests how a folder's file system decides which names it accepts and which two names are one
 * entry. The first tables feed mount types, options, mountinfo lines and boot sectors to the rule
 * functions without touching a volume. Later tests write real files and compare three views of
 * them: the FolderListing, the fate a RenamePlan foretells and the report of run_rename.
 * MountedImage gives some of them a real exFAT, FAT or NTFS volume, and they skip when it cannot
 * be mounted. Where plan and run are compared, the plan is filled first, since the run changes the
 * folder and the listing.
 */
#include "core/file_system_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/rename_plan.h"
#include "tests/support/clock_ahead.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::write_file;
using Names = std::vector<std::string>;

// The run of `names` over `listing`, which then shows the folder after it.
RunReport run(const NameList& names, FolderListing& listing) {
  RunResult result = run_rename(names, listing);
  // The listing is moved out of the result and the report is a separate member, so the report can
  // still be returned afterwards. A test that reads the listing after a run relies on this step.
  listing.take(std::move(result.listing_after));
  return result.report;
}

// Kelvin sign, the ﬁ ligature, capital I with a dot, dotless i, long s,
// Latin capital D with small z, capital A with stroke, micro sign.
const std::string kKelvin = "\u212A", kFi = "\uFB01", kDottedI = "\u0130", kDotlessI = "\u0131",
                  kLongS = "\u017F", kDz = "\u01C5", kAStroke = "\u023A", kMicro = "\u00B5";

// One mount type with its options and the rules expected from them. The last field has a default,
// so that only the rows for shares need to spell it out.
struct MountCase {
  const char* label;
  const char* type;
  const char* options;
  FileSystemKind kind;
  CaseRule case_rule;
  bool windows_characters;
  bool utf8;
  bool windows_names = false;
};

// GoogleTest finds PrintTo through the argument's namespace and uses it to show the parameter;
// without it the struct would appear as raw bytes.
void PrintTo(const MountCase& c, std::ostream* os) { *os << c.label; }

class RulesForMount : public ::testing::TestWithParam<MountCase> {};

TEST_P(RulesForMount, FollowTheTypeAndItsOptions) {
  const MountCase& c = GetParam();
  const FileSystemRules rules = rules_for_mount(c.type, c.options);
  EXPECT_EQ(rules.kind, c.kind);
  EXPECT_EQ(rules.case_rule, c.case_rule);
  EXPECT_EQ(rules.refuses_windows_characters, c.windows_characters);
  EXPECT_EQ(rules.needs_utf8, c.utf8);
  EXPECT_EQ(rules.refuses_windows_names, c.windows_names);
}

using K = FileSystemKind;
using C = CaseRule;
// Several rows share a type and differ in options, which shows what an option changes: "utf8" on
// vfat makes UTF-8 compulsory, "nocase" on ntfs3 turns exact comparison into upper-casing, and
// "mapposix" on a share lifts the refused characters but not the refused names. A type such as
// "fuseblk" does not say what lies beneath it, so its case rule is kProbe.
INSTANTIATE_TEST_SUITE_P(
    Table, RulesForMount,
    ::testing::Values(
        MountCase{"ext4", "ext4", "rw,relatime", K::kPlain, C::kExact, false, false},
        MountCase{"tmpfs", "tmpfs", "rw", K::kPlain, C::kExact, false, false},
        MountCase{"exfat_kernel", "exfat", "rw,iocharset=utf8", K::kExfat, C::kExfatUpcase, true,
                  true},
        MountCase{"exfat_fuse_subtype", "fuse.exfat", "rw", K::kExfat, C::kExfatUpcase, true, true},
        MountCase{"vfat_utf8", "vfat", "rw,shortname=mixed,utf8", K::kFat, C::kSimpleUpper, true,
                  true},
        MountCase{"vfat_codepage", "vfat", "rw,codepage=437,iocharset=iso8859-1", K::kFat,
                  C::kSimpleUpper, true, false},
        MountCase{"fusefat", "fuse.fusefat", "rw", K::kFuseFat, C::kAsciiUpper, true, false},
        MountCase{"ntfs3", "ntfs3", "rw,uid=1000", K::kNtfs, C::kExact, false, true},
        MountCase{"ntfs3_nocase_windows_names", "ntfs3", "rw,nocase,windows_names", K::kNtfs,
                  C::kSimpleUpper, true, true},
        MountCase{"ntfs_3g", "fuse.ntfs-3g", "rw,allow_other", K::kNtfs, C::kExact, false, true},
        MountCase{"lowntfs_ignore_case", "fuse.lowntfs-3g", "rw,ignore_case", K::kNtfs,
                  C::kSimpleUpper, false, true},
        MountCase{"cifs", "cifs", "rw,vers=3.1.1", K::kCifs, C::kSimpleUpper, true, false, true},
        MountCase{"cifs_mapposix", "smb3", "rw,mapposix", K::kCifs, C::kSimpleUpper, false, false,
                  true},
        MountCase{"smbnetfs", "fuse.smbnetfs", "rw,user_id=1000", K::kCifs, C::kSimpleUpper, true,
                  true, true},
        MountCase{"fuseblk", "fuseblk", "rw", K::kUnknown, C::kProbe, false, false},
        MountCase{"sshfs", "fuse.sshfs", "rw", K::kUnknown, C::kProbe, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Two names and, for each case table, whether they are the same entry. The exact rule needs no
// column because its answer is plain equality of the bytes.
struct NamePair {
  const char* label;
  std::string a, b;
  bool exfat_same, simple_upper_same, ascii_same;
};

void PrintTo(const NamePair& c, std::ostream* os) { *os << c.label; }

class CaseKeys : public ::testing::TestWithParam<NamePair> {};

// Each file system's own case table, not Unicode's full folding: exFAT's
// up-case table, simple upper case (NTFS, FAT, CIFS), ASCII only (fusefat).
TEST_P(CaseKeys, NameTheSameEntryExactlyAsTheFileSystemDoes) {
  const NamePair& c = GetParam();
  // Builds fresh rules for each comparison and sets nothing but the case rule, so no other
  // property of a mount can influence the answer.
  auto same = [&](CaseRule rule) {
    FileSystemRules rules;
    rules.case_rule = rule;
    return rules.same_name(c.a, c.b);
  };
  EXPECT_EQ(same(CaseRule::kExfatUpcase), c.exfat_same);
  EXPECT_EQ(same(CaseRule::kSimpleUpper), c.simple_upper_same);
  EXPECT_EQ(same(CaseRule::kAsciiUpper), c.ascii_same);
  EXPECT_EQ(same(CaseRule::kExact), c.a == c.b);
}

// The tables part where a character's simple upper case is known to one and not the other: dotless
// i becomes "I" under kSimpleUpper but stays itself under kExfatUpcase. The Kelvin sign is already
// upper case, so it matches neither "k" nor "K". One character never equals two, as with sharp s
// and "ss". In names that are not UTF-8 the ASCII letters still fold while the stray byte is
// compared as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseKeys,
    ::testing::Values(NamePair{"ascii", "photo.jpg", "Photo.JPG", true, true, true},
                      NamePair{"cyrillic", "жук", "Жук", true, true, false},
                      NamePair{"sharp_s_and_ss", "ß", "ss", false, false, false},
                      NamePair{"sharp_s_and_SS", "ß", "SS", false, false, false},
                      NamePair{"kelvin_and_k", kKelvin, "k", false, false, false},
                      NamePair{"kelvin_and_K", kKelvin, "K", false, false, false},
                      NamePair{"ligature_fi", kFi, "fi", false, false, false},
                      NamePair{"dotted_capital_i", kDottedI, "i", false, false, false},
                      NamePair{"dotless_i", kDotlessI, "I", false, true, false},
                      NamePair{"long_s", kLongS, "S", false, true, false},
                      NamePair{"titlecase_dz", kDz, "\u01C4", false, true, false},
                      NamePair{"a_with_stroke", kAStroke, "\u2C65", true, true, false},
                      NamePair{"micro_and_mu", kMicro, "\u039C", false, true, false},
                      NamePair{"final_sigma", "\u03C2", "\u03A3", true, true, false},
                      NamePair{"beyond_first_plane", "\U00010428", "\U00010400", false, false,
                               false},
                      NamePair{"bytes_not_utf8", "a\xFF", "A\xFF", true, true, true},
                      NamePair{"digits", "001", "002", false, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameCharacters, RefusedAsEachFileSystemRefusesThem) {
  // The options are left empty, so these are the rules that follow from the type alone. For ntfs3
  // this means Windows' reserved characters are still accepted.
  const FileSystemRules plain = rules_for_mount("ext4", "");
  const FileSystemRules exfat = rules_for_mount("exfat", "");
  const FileSystemRules fusefat = rules_for_mount("fuse.fusefat", "");
  const FileSystemRules ntfs = rules_for_mount("ntfs3", "");
  struct Row {
    std::string name;
    bool plain, exfat, fusefat, ntfs;
  };
  // Exfat refuses the reserved characters, control characters below 0x20 and broken UTF-8, but
  // takes 0x7F. The fusefat column also refuses 0x7F and names beyond ASCII. In "sub/x" the slash
  // separates two names and is not judged as a character of one. "\xC3" opens a two-byte sequence
  // that never ends.
  const std::vector<Row> rows = {
      {"Глава 1. Начало", true, true, false, true},
      {"Глава 1: Начало", true, false, false, true},
      {"a?b", true, false, false, true},
      {"a*b", true, false, false, true},
      {"a<b>", true, false, false, true},
      {"a|b", true, false, false, true},
      {"a\\b", true, false, false, true},
      {"a\"b", true, false, false, true},
      {"a\tb", true, false, false, true},
      {"a\x1F", true, false, false, true},
      {"a\x7F", true, true, false, true},
      {"sub/x", true, true, true, true},
      {"a\xFF", true, false, false, false},
      {"\xC3", true, false, false, false},
      {"\xC0\xAF", true, false, false, false},      // overlong '/'
      {"\xED\xA0\x80", true, false, false, false},  // an encoded surrogate
      {"\xF0\x9F\x98\x80", true, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(plain.accepts(row.name), row.plain);
    EXPECT_EQ(exfat.accepts(row.name), row.exfat);
    EXPECT_EQ(fusefat.accepts(row.name), row.fusefat);
    EXPECT_EQ(ntfs.accepts(row.name), row.ntfs);
  }
  // Ext4 accepted each row above, and the rules also report that there is nothing to check.
  EXPECT_FALSE(plain.has_name_rules());
}

TEST(MountTableEntry, FoundByTheFolderDevice) {
  // The third field of a line is the device as major:minor, which is the key for the search. The
  // type, the source and the file system's own options stand after the lone dash, behind a varying
  // number of optional fields such as "shared:1".
  const std::string mountinfo =
      "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro\n"
      "45 22 7:0 / /media/stick rw,nosuid,nodev - fuseblk /dev/loop0 rw,user_id=0,blksize=4096\n"
      "46 22 0:40 / /media/fat rw,nosuid - fuse.fusefat fusefat rw,user_id=0\n"
      "47 22 8:17 / /media/win rw - ntfs3 /dev/sdb1 rw,uid=1000,nocase\n";
  MountEntry entry;
  ASSERT_TRUE(find_mount_entry(mountinfo, 7, 0, entry));
  EXPECT_EQ(entry.type, "fuseblk");
  EXPECT_EQ(entry.source, "/dev/loop0");
  ASSERT_TRUE(find_mount_entry(mountinfo, 0, 40, entry));
  EXPECT_EQ(entry.type, "fuse.fusefat");
  ASSERT_TRUE(find_mount_entry(mountinfo, 8, 17, entry));
  // "nocase" stands in the last field, after the source, so this fails if the entry carries just
  // the mount options before the dash.
  EXPECT_EQ(rules_for_mount(entry.type, entry.options).case_rule, CaseRule::kSimpleUpper);
  // 8:1 is a prefix of 8:17 as text, so the numbers have to be compared whole.
  EXPECT_FALSE(find_mount_entry(mountinfo, 8, 1, entry));
}

// A line of the mount table and a folder below that mount. There is no column for the case rule,
// because the test derives it from the kind.
struct MountedFolderCase {
  const char* label;
  const char* line;  // of /proc/self/mountinfo
  // Must be the device written in `line`, for example 0 and 58 for "0:58"; otherwise no entry is
  // found and the case stops at its first assertion.
  unsigned major, minor;
  const char* folder;
  FileSystemKind kind;
  bool windows_characters;
  bool windows_names;
  bool utf8;
};

void PrintTo(const MountedFolderCase& c, std::ostream* os) { *os << c.label; }

class MountedFolder : public ::testing::TestWithParam<MountedFolderCase> {};

// A desktop's SMB client reaches shares through FUSE mounts that also hold
// other kinds of places: the path beneath the mount point tells them apart.
TEST_P(MountedFolder, GetsTheRulesOfWhatThePathReaches) {
  const MountedFolderCase& c = GetParam();
  MountEntry entry;
  ASSERT_TRUE(find_mount_entry(c.line, c.major, c.minor, entry));
  const FileSystemRules rules = rules_for_mounted_folder(entry, c.folder);
  EXPECT_EQ(rules.kind, c.kind);
  EXPECT_EQ(rules.refuses_windows_characters, c.windows_characters);
  EXPECT_EQ(rules.refuses_windows_names, c.windows_names);
  EXPECT_EQ(rules.needs_utf8, c.utf8);
  // Shares compare names as their server does: the plan asks the folder.
  EXPECT_EQ(rules.case_rule, c.kind == K::kCifs ? C::kSimpleUpper : C::kProbe);
}

constexpr const char* kGvfs =
    "61 29 0:55 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:210 - fuse.gvfsd-fuse "
    "gvfsd-fuse rw,user_id=1000,group_id=1000";
constexpr const char* kKioFuse =
    "62 29 0:56 / /run/user/1000/kio-fuse-AbCdEf rw,nosuid,nodev,relatime shared:211 - "
    "fuse.kio-fuse kio-fuse rw,user_id=1000,group_id=1000";
// The mount table writes a blank as the octal escape \040. The folder in the matching case has a
// real blank, so the mount point must be decoded before the path beneath it can be compared.
constexpr const char* kKioFuseWithBlank =
    "63 29 0:57 / /home/u/my\\040shares rw,nosuid,nodev - fuse.kio-fuse kio-fuse rw,user_id=1000";
constexpr const char* kSmbnetfs =
    "64 29 0:58 / /home/u/smb rw,nosuid,nodev,relatime shared:212 - fuse.smbnetfs smbnetfs "
    "rw,user_id=1000,group_id=1000";

// The first part below the mount point decides: "smb-share:" or "smb" means a share, "sftp:" or
// "ftp" something else. Where that part cannot be told, as at the mount's own top, with an empty
// path or with a path outside the mount, the gvfs rows expect the stricter rules of a share.
// "gvfs-x" and "smbx" show that a part has to match whole and not just by its beginning.
INSTANTIATE_TEST_SUITE_P(
    Table, MountedFolder,
    ::testing::Values(
        MountedFolderCase{"smbnetfs", kSmbnetfs, 0, 58, "/home/u/smb/WORKGROUP/nas/photos",
                          K::kCifs, true, true, true},
        MountedFolderCase{"gvfs_smb_share", kGvfs, 0, 55,
                          "/run/user/1000/gvfs/smb-share:server=nas.local,share=photos/2023",
                          K::kCifs, true, true, true},
        MountedFolderCase{"gvfs_smb_share_top", kGvfs, 0, 55,
                          "/run/user/1000/gvfs/smb-share:domain=home,server=nas,share=p", K::kCifs,
                          true, true, true},
        MountedFolderCase{"gvfs_sftp", kGvfs, 0, 55, "/run/user/1000/gvfs/sftp:host=pi/home/pi",
                          K::kUnknown, false, false, false},
        MountedFolderCase{"gvfs_its_own_top", kGvfs, 0, 55, "/run/user/1000/gvfs/", K::kCifs, true,
                          true, true},
        MountedFolderCase{"gvfs_path_unknown", kGvfs, 0, 55, "", K::kCifs, true, true, true},
        MountedFolderCase{"gvfs_path_elsewhere", kGvfs, 0, 55, "/run/user/1000/gvfs-x/sftp:h",
                          K::kCifs, true, true, true},
        MountedFolderCase{"kio_fuse_smb", kKioFuse, 0, 56,
                          "/run/user/1000/kio-fuse-AbCdEf/smb/nas/photos", K::kCifs, true, true,
                          true},
        MountedFolderCase{"kio_fuse_sftp", kKioFuse, 0, 56,
                          "/run/user/1000/kio-fuse-AbCdEf/sftp/pi/home", K::kUnknown, false, false,
                          false},
        MountedFolderCase{"kio_fuse_smbx_is_not_smb", kKioFuse, 0, 56,
                          "/run/user/1000/kio-fuse-AbCdEf/smbx/nas", K::kUnknown, false, false,
                          false},
        MountedFolderCase{"kio_fuse_mount_point_with_blank", kKioFuseWithBlank, 0, 57,
                          "/home/u/my shares/ftp/host", K::kUnknown, false, false, false},
        MountedFolderCase{"sshfs", "65 29 0:59 / /mnt/pi rw - fuse.sshfs pi:/ rw", 0, 59,
                          "/mnt/pi/home", K::kUnknown, false, false, false},
        MountedFolderCase{"kernel_cifs_mapposix",
                          "66 29 0:60 / /mnt/nas rw - cifs //nas/p rw,mapposix", 0, 60,
                          "/mnt/nas/2023", K::kCifs, false, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

// What a share refuses, and so the plan: a name SMB does not take made the
// share stop answering for seconds.
TEST(NameCharacters, RefusedOnSharesAsWindowsRefusesThem) {
  // The two rule sets differ in characters and in UTF-8: "mapposix" lets the kernel mount take ":"
  // and stray bytes. Both refuse Windows' reserved names.
  const FileSystemRules share = rules_for_mount("fuse.smbnetfs", "");
  const FileSystemRules kernel_share = rules_for_mount("cifs", "mapposix");
  // Used to show that length is counted in bytes: 127 of these make 254 and are accepted, 128 make
  // 256 and are refused, as the limit is 255.
  const std::string kZhe = "\u0436";  // two bytes
  auto repeated = [](const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Row {
    std::string name;
    bool share, kernel_share;
  };
  // A device name is recognised in either case, before the first dot and with blanks before that
  // dot dropped, so "aux .jpg" and "Nul.tar.gz" are refused. COM and LPT need exactly one digit,
  // which may be a superscript one; "COM10" and "LPT" are ordinary names. A trailing dot or blank
  // is refused, a leading one is not. Each part of a path is judged alone: "dir./x" fails through
  // its folder, while ".." passes although it ends in a dot.
  const std::vector<Row> rows = {
      {"Отпуск 2023.jpg", true, true},
      {"New:name.jpg", false, true},
      {"what?.jpg", false, true},
      {"star*", false, true},
      {"quote\".jpg", false, true},
      {"CON", false, false},
      {"con.txt", false, false},
      {"Nul.tar.gz", false, false},
      {"aux .jpg", false, false},
      {"LPT1.jpg", false, false},
      {"com9", false, false},
      {"COM0", false, false},
      {"com\u00B9.txt", false, false},
      {"CONIN$", false, false},
      {"conout$.log", false, false},
      {"CONSOLE.txt", true, true},
      {"COM10", true, true},
      {"LPT", true, true},
      {"xcon", true, true},
      {"name.", false, false},
      {"name ", false, false},
      {"name. .", false, false},
      {" ", false, false},
      {" name", true, true},
      {".profile", true, true},
      {"sub/x", true, true},
      {"dir/../x", true, true},
      {"dir./x", false, false},
      {"nul/x", false, false},
      {repeated("n", 255), true, true},
      {repeated("n", 256), false, false},
      {repeated(kZhe, 127), true, true},
      {repeated(kZhe, 128), false, false},
      {"a\xFF", false, true},
  };
  // Both rule sets judge the same name, so a row where the columns differ shows what the mount
  // option alone changes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(share.accepts(row.name), row.share);
    EXPECT_EQ(kernel_share.accepts(row.name), row.kernel_share);
  }
}

TEST(BootSector, NamesTheVolumeKind) {
  // A sector of 512 zero bytes with one marker written over it at the given offset; replace keeps
  // the length, since as many bytes go out as come in.
  auto sector = [](std::size_t at, const std::string& id) {
    std::string bytes(512, '\0');
    bytes.replace(at, id.size(), id);
    return bytes;
  };
  EXPECT_EQ(kind_of_boot_sector(sector(3, "EXFAT   ")), FileSystemKind::kExfat);
  EXPECT_EQ(kind_of_boot_sector(sector(3, "NTFS    ")), FileSystemKind::kNtfs);
  EXPECT_EQ(kind_of_boot_sector(sector(54, "FAT16   ")), FileSystemKind::kFat);
  EXPECT_EQ(kind_of_boot_sector(sector(82, "FAT32   ")), FileSystemKind::kFat);
  // This text at offset 3 only names the tool that formatted the volume, so it does not settle the
  // kind.
  EXPECT_EQ(kind_of_boot_sector(sector(3, "mkfs.fat")), FileSystemKind::kUnknown);
  // Far shorter than a sector: the answer is kUnknown, and the check must not read beyond the end.
  EXPECT_EQ(kind_of_boot_sector("EXFAT"), FileSystemKind::kUnknown);
}

// The files to create, in no special order, and the entries expected from the listing, in the
// order it gives them.
struct ListingCase {
  const char* label;
  Names files;
  Names listed;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.label; }

class DesktopMetadata : public ::testing::TestWithParam<ListingCase> {};

// What desktops write into a folder for themselves is no file of the user's:
// not listed, so not paired, yet a name the run cannot take.
TEST_P(DesktopMetadata, IsNotListedButStaysATakenName) {
  const ListingCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& name : c.files) write_file(dir / name, name);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  // Compares whole vectors, so the order of the listing is tested along with its contents.
  EXPECT_EQ(listing.entries(), c.listed);
}

// Metadata names match with their exact case, so "thumbs.db" and ".ds_store" remain ordinary
// files. A "._" name is hidden only beside the listed file it belongs to: "._photo.jpg" goes
// because "photo.jpg" is there, "._gone.jpg" stays. "._.DS_Store" stays too, since the file it
// would accompany is itself not listed.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopMetadata,
    ::testing::Values(
        ListingCase{"kde_directory", {".directory", "a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}},
        ListingCase{"mac_and_windows",
                    {".DS_Store", "Thumbs.db", "desktop.ini", "x.db", "y.ini"},
                    {"x.db", "y.ini"}},
        ListingCase{"other_dot_files_stay",
                    {".hidden", ".directory.bak", ".ds_store", "a.txt"},
                    {".directory.bak", ".ds_store", ".hidden", "a.txt"}},
        ListingCase{"case_counts_here", {"thumbs.db", "Desktop.ini"}, {"Desktop.ini", "thumbs.db"}},
        ListingCase{"apple_double_beside_its_file",
                    {"._photo.jpg", "photo.jpg", "._gone.jpg", "._"},
                    {"._", "._gone.jpg", "photo.jpg"}},
        ListingCase{
            "apple_double_of_metadata_stays", {"._.DS_Store", ".DS_Store"}, {"._.DS_Store"}},
        ListingCase{"only_metadata", {".directory", "Thumbs.db"}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DesktopMetadata, StaysANameThePlanAndTheRunCannotTake) {
  ScratchDir dir;
  write_file(dir / "Thumbs.db", "cache");
  write_file(dir / "a.db", "mine");
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  // With Thumbs.db left out, row 0 is a.db, and the single name below is paired with it.
  ASSERT_EQ(listing.entries(), Names{"a.db"});
  const NameList names("Thumbs");
  RenamePlan plan(listing);
  plan.update(names);
  // The row keeps its extension, so "Thumbs" becomes "Thumbs.db", the name of the file the listing
  // does not show. The plan has to know of it all the same, or it would promise a rename that the
  // run then refuses.
  EXPECT_EQ(plan.fate(0), RowFate::kTakenByStayingFile);
  // The run finds the same obstacle and reports it as EEXIST; the content check after it proves
  // that the cache was not overwritten.
  EXPECT_EQ(run(names, listing).error(0), EEXIST);
  EXPECT_EQ(testing::read_file(dir / "Thumbs.db"), "cache");
}

// After a run, the listing shows what a fresh read shows, also where a file
// became a desktop's file or the companion of another.
TEST(DesktopMetadata, ListingAfterARunShowsWhatAReadShows) {
  ScratchDir dir;
  for (const char* name : {"a.jpg", "b.jpg", "c"}) write_file(dir / name, name);
  // Only the run changes the folder: the listing may be kept and merged
  // with the run's moves.
  PosixFileServices files(MoveSyscalls::real(), testing::clock_a_minute_ahead);
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  // Extensions are kept, so a.jpg becomes "._b.jpg", b.jpg keeps its name and c becomes
  // ".directory". The first is now the companion of b.jpg and the last a desktop's file, which
  // leaves one entry to show.
  const RunReport report = run(NameList("._b\nb\n.directory"), listing);
  for (std::size_t k = 0; k < report.size(); ++k)
    EXPECT_EQ(report.error(k), 0) << report.new_name(k);
  // A second listing read from the folder itself serves as the reference for the one that went
  // through the run.
  FolderListing fresh(files, dir.path(), "en_US");
  fresh.fill();
  EXPECT_EQ(fresh.entries(), Names{"b.jpg"});
  EXPECT_EQ(listing.entries(), fresh.entries());
}

// A file system image mounted for one test, unmounted and detached however
// the test ends.
class MountedImage {
 public:
  // Selects the tools and the way of mounting, not the rules expected: a kFat image is detected as
  // kFuseFat.
  enum class Kind { kExfat, kFat, kNtfs };

  // Failure is not thrown but kept as text: each early return sets why_not_ and leaves mounted_
  // false, so the test can skip with that reason. The destructor still runs after an early return
  // and undoes whatever was reached.
  MountedImage(Kind kind, const std::string& dir) : mount_point_(dir + "/mnt") {
    if (::geteuid() != 0) {
      why_not_ = "attaching a loop device and mounting need root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_not_ = "no usable /dev/fuse";
      return;
    }
    const std::string image = dir + "/volume.img";
    ::mkdir(mount_point_.c_str(), 0700);
    std::string tools, make, mount;
    // Sets three texts for the steps below: the programs that must exist, the command that formats
    // the image, and the start of the mount command, to which device and mount point are added.
    switch (kind) {
      case Kind::kExfat:
        tools = "mkfs.exfat mount.exfat-fuse losetup";
        make = "mkfs.exfat '" + image + "'";
        mount = "mount.exfat-fuse";
        break;
      case Kind::kFat:
        // No FAT driver in every kernel: fusefat mounts the image itself.
        tools = "mkfs.vfat fusefat";
        make = "mkfs.vfat '" + image + "'";
        mount = "fusefat -o rw+";
        break;
      case Kind::kNtfs:
        tools = "mkntfs ntfs-3g losetup";
        make = "mkntfs -F -Q '" + image + "'";
        mount = "ntfs-3g";
        break;
    }
    if (!run("command -v " + tools)) {
      why_not_ = "needs " + tools;
      return;
    }
    // The image file must have its size before it is formatted; "&&" keeps the formatter from
    // running when truncate fails.
    if (!run("truncate -s 16M '" + image + "' && " + make)) {
      why_not_ = "could not make the image";
      return;
    }
    // Stays the image file for FAT; the other kinds replace it with a loop device.
    std::string device = image;
    if (kind != Kind::kFat) {
      // A pipe is used here because the name of the device that losetup chose is needed, not just
      // its exit status.
      FILE* attach = ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
      char line[64] = {};
      // A failed losetup prints nothing to this pipe, so fgets returns null and the case counts as
      // not attached.
      const bool attached = attach != nullptr && std::fgets(line, sizeof line, attach) != nullptr;
      if (attach) ::pclose(attach);
      if (!attached) {
        why_not_ = "no free loop device";
        return;
      }
      // Stored in the member before mounting is tried, so the destructor detaches the device even
      // if the mount fails.
      loop_ = line;
      // Cuts the newline that fgets keeps: in "/dev/loop0\n" the last other character is at 9, so
      // the text is erased from 10 on. Left in, it would end up inside the quoted device name of
      // the mount command.
      loop_.erase(loop_.find_last_not_of('\n') + 1);
      device = loop_;
    }
    if (!run(mount + " '" + device + "' '" + mount_point_ + "'")) {
      why_not_ = mount + " could not mount " + device;
      return;
    }
    // Set as the very last step, so the destructor does not try to unmount what was never mounted.
    mounted_ = true;
  }

  // Unmounting comes before detaching, since the mount uses the loop device. The image must also
  // be destroyed before the scratch folder that holds its file and mount point, so tests declare
  // the ScratchDir first.
  ~MountedImage() {
    // Detached lazily if still busy, so that no mount outlives the test.
    const std::string at = "'" + mount_point_ + "'";
    // Each command is tried only if the one before it failed, with the lazy unmount as the last
    // resort.
    if (mounted_) run("umount " + at + " || fusermount -u " + at + " || umount -l " + at);
    if (!loop_.empty()) run("losetup -d '" + loop_ + "'");
  }

  // A copy would unmount and detach a second time when it is destroyed.
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return mount_point_; }

 private:
  // Inside the class this name hides the free function run above, which renames files. Success
  // means an exit status of zero.
  static bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string mount_point_;
  // Empty as long as no loop device is attached, and for FAT throughout; the destructor takes that
  // as nothing to detach.
  std::string loop_;
  // Empty unless one of the constructor's steps failed.
  std::string why_not_;
  bool mounted_ = false;
};

// Pairs the kind of image to make with the kind the opened folder must report for it.
struct ImageCase {
  const char* label;
  MountedImage::Kind kind;
  FileSystemKind detected;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.label; }

class OnARealImage : public ::testing::TestWithParam<ImageCase> {
 protected:
  // Name parts that file systems take apart differently: case pairs that
  // Unicode folds together and the file system does not (and back),
  // characters some refuse, bytes that are not UTF-8, a folder of digits
  // and Cyrillic only.
  static std::string random_stem(std::mt19937& rng) {
    // Built once and shared by the calls. Some parts meet the metadata names once an extension
    // follows, and "sub/in" leads into the subfolder that the test creates.
    static const Names parts = {"photo",
                                "Photo",
                                "PHOTO",
                                "a",
                                "A",
                                "ß",
                                "ss",
                                "SS",
                                kKelvin,
                                "k",
                                "K",
                                kFi,
                                "fi",
                                "FI",
                                "i",
                                "I",
                                kDottedI,
                                kDotlessI,
                                kLongS,
                                "s",
                                "S",
                                kDz,
                                "\u01C4",
                                "\u01C6",
                                kAStroke,
                                "\u2C65",
                                kMicro,
                                "\u039C",
                                "\u03BC",
                                "ж",
                                "Ж",
                                "жук",
                                "Жук",
                                "001",
                                "002",
                                "\u03C2",
                                "\u03A3",
                                "\u03C3",
                                "Глава 1: Начало",
                                "Глава 1. Начало",
                                "a:b",
                                "a?b",
                                "a*b",
                                "a<b",
                                "a>b",
                                "a|b",
                                "a\\b",
                                "a\"b",
                                "a\tb",
                                "a\x01",
                                "a\x7F",
                                "\xFF",
                                "\xC3",
                                "\xED\xA0\x80",
                                "\xF0\x9F\x98\x80",
                                " ",
                                "x y",
                                ".directory",
                                "Thumbs",
                                "desktop",
                                "._photo",
                                "sub/in"};
    std::string stem = parts[rng() % parts.size()];
    // One name in three gets a second part, for example "photo" followed by "SS", which gives more
    // mixtures than the table holds.
    if (rng() % 3 == 0) stem += parts[rng() % parts.size()];
    return stem;
  }
};

// The plan foretells every row the run renames, on the file system itself:
// its case table, the characters it refuses, case-only renames.
TEST_P(OnARealImage, PlanForetellsTheRunOnRandomFolders) {
  const ImageCase& c = GetParam();
  ScratchDir scratch;
  // Declared after the scratch folder and so destroyed before it, which unmounts the volume while
  // its mount point still exists.
  const MountedImage image(c.kind, scratch.path());
  if (!image.mounted()) GTEST_SKIP() << image.why_not();
  PosixFileServices files;
  FileSystemRules rules;
  {
    // The folder is open only within this block; the rules are copied out, because the loop below
    // needs them to choose file names.
    auto folder = files.open_folder(image.path());
    ASSERT_TRUE(folder);
    rules = folder->name_rules();
    EXPECT_EQ(rules.kind, c.detected);
  }
  const std::string dir = image.path() + "/in";
  const Names extensions = {".jpg", ".JPG", ".txt", ""};
  // The environment can set another number of seeds. Text that is no number gives 0, and then the
  // check after the loop fails because no row was compared.
  int cases = 150;
  if (const char* env = std::getenv("ZENTARO_IMAGE_CASES")) cases = std::atoi(env);
  std::size_t rows_checked = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The generator depends on the seed alone, and the trace names the seed, so a failing folder
    // can be built again.
    std::mt19937 rng(seed);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ::mkdir((dir + "/sub").c_str(), 0700);
    const std::size_t file_count = 1 + rng() % 8;
    for (std::size_t i = 0; i < file_count; ++i) {
      // A name the file system refuses is simply not made (exfat-fuse
      // crashes on an encoded surrogate).
      const std::string name = random_stem(rng) + extensions[rng() % extensions.size()];
      // A name with a slash would create a file in "sub" and not in the folder under test. The
      // rules accept such names, so the slash needs its own check.
      if (name.find('/') != std::string::npos || !rules.accepts(name)) continue;
      // O_EXCL makes a second name for an existing entry fail, such as "Photo" after "photo" where
      // case does not count. The file is then left out, so the folder may hold fewer than
      // file_count files.
      const int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (fd >= 0) ::close(fd);
    }
    FolderListing listing(files, dir, "en_US");
    listing.fill();
    std::string text;
    // One new name is written for each listed file. An empty listing skips the loop, which also
    // keeps the remainder by listing.count() below from dividing by zero.
    for (std::size_t k = 0; k < listing.count(); ++k) {
      // A quarter of the names imitate a listed file, a quarter change the case of the row's own
      // name, and half are random. The first two cause clashes and case-only renames far more
      // often than chance would.
      switch (rng() % 4) {
        case 0: {  // another spelling of a listed name
          std::string stem = listing.entry(rng() % listing.count());
          // Cuts the extension, since the row keeps its own. Without a dot rfind gives npos, and
          // substr then returns the whole name.
          stem = stem.substr(0, stem.rfind('.'));
          for (char& ch : stem) {
            // The cast matters: toupper is undefined for negative values, which the bytes of a
            // UTF-8 character become where char is signed.
            if (rng() % 2) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          }
          text += stem;
          break;
        }
        case 1: {  // its own name in other case
          std::string stem = listing.entry(k);
          stem = stem.substr(0, stem.rfind('.'));
          for (char& ch : stem) {
            // Turns each letter round, so "Photo" becomes "pHOTO": the same entry where case does
            // not count, another name where it does.
            ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch))
                                       ? std::tolower(static_cast<unsigned char>(ch))
                                       : std::toupper(static_cast<unsigned char>(ch)));
          }
          text += stem;
          break;
        }
        default:
          text += random_stem(rng);
      }
      // Ends the line, so that the name for row k stands on line k, starting from 0.
      text += "\n";
    }
    const NameList names(text);
    RenamePlan plan(listing);
    // Must come before the run, while the listing still shows the folder as the plan is to judge
    // it.
    plan.update(names);
    const RunReport report = run(names, listing);
    ASSERT_EQ(report.size(), plan.row_count());
    for (std::size_t k = 0; k < report.size(); ++k) {
      const RowFate fate = plan.fate(k);
      // A row that already has its name counts as a success too, since the run reports no error
      // for it.
      const bool planned = fate == RowFate::kRenamed || fate == RowFate::kUnchanged;
      EXPECT_EQ(report.error(k) == 0, planned)
          << "row " << k << " " << report.old_name(k) << " -> " << report.new_name(k) << ": errno "
          << report.error(k) << ", planned " << static_cast<int>(fate);
      // Also holds for refused rows: a failed rename must not leave a file under some other name.
      EXPECT_TRUE(report.left_at(k).empty()) << report.left_at(k);
      ++rows_checked;
    }
    // Stops at the first seed that fails, so the output is not buried under the seeds after it.
    if (::testing::Test::HasFailure()) break;
  }
  // Keeps the test from passing when no folder gave a row to compare.
  EXPECT_GT(rows_checked, 0u);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Images, OnARealImage,
    ::testing::Values(ImageCase{"exfat", MountedImage::Kind::kExfat, FileSystemKind::kExfat},
                      ImageCase{"fat", MountedImage::Kind::kFat, FileSystemKind::kFuseFat},
                      ImageCase{"ntfs", MountedImage::Kind::kNtfs, FileSystemKind::kNtfs}),
    [](const auto& info) { return std::string(info.param.label); });

// Files to create, the new names one per line, and one fate for each line. The files are written
// in the order in which the listing sorts them, since fates go by row.
struct ExfatRow {
  const char* label;
  Names files;
  std::string names;
  std::vector<RowFate> fates;
};

// What exFAT does that a POSIX file system does not, row by row, on the real
// thing: the plan says it and the run does it.
TEST(OnARealExfatImage, PlanShowsWhatTheRunDoes) {
  constexpr RowFate kRenamed = RowFate::kRenamed, kTaken = RowFate::kTakenByStayingFile,
                    kLater = RowFate::kTakenByLaterFile, kRepeated = RowFate::kRepeated,
                    kInvalid = RowFate::kInvalid;
  // In "other_file_in_other_case" a.txt wants "B.txt", which exFAT takes for b.txt; that file
  // moves away only in the next row, hence kLater. In "sharp_s" the first row wants x.txt, still
  // held by the second, and the second gets its name because "ß" is not "ss" here. In
  // "after_a_refused_row" a.txt cannot become "x:y.txt" and keeps its name, so b.txt finds it
  // taken for good.
  const std::vector<ExfatRow> rows = {
      {"case_only", {"a.jpg", "photo.jpg"}, "A\nPhoto", {kRenamed, kRenamed}},
      {"case_only_of_extension_kept", {"a.JPG"}, "A", {kRenamed}},
      {"other_file_in_other_case", {"a.txt", "b.txt"}, "B\nx", {kLater, kRenamed}},
      {"taken_in_other_case", {"a.txt", "B.TXT"}, "b", {kLater}},
      {"sharp_s", {"ss.txt", "x.txt"}, "x\n\u00DF", {kLater, kRenamed}},
      {"kelvin_sign", {"k.txt", "x.txt"}, "x\n\u212A", {kLater, kRenamed}},
      {"ligature", {"fi.txt", "x.txt"}, "x\n\uFB01", {kLater, kRenamed}},
      {"dotted_capital_i", {"i.txt", "x.txt"}, "x\n\u0130", {kLater, kRenamed}},
      {"reserved_characters",
       {"a.txt", "b.txt", "c.txt"},
       "\u0413\u043B\u0430\u0432\u0430 1: \u041D\u0430\u0447\u0430\u043B\u043E\na\tb\nc?",
       {kInvalid, kInvalid, kInvalid}},
      {"after_a_refused_row", {"a.txt", "b.txt"}, "x:y\na", {kInvalid, kTaken}},
      {"not_utf8", {"a.txt"}, "\xC3(", {kInvalid}},
      {"no_ascii_letters",
       {"001", "002"},
       "\u0416\u0443\u043A\n\u0436\u0443\u043A",
       {kRenamed, kRepeated}},
  };
  ScratchDir scratch;
  const MountedImage image(MountedImage::Kind::kExfat, scratch.path());
  if (!image.mounted()) GTEST_SKIP() << image.why_not();
  const std::string dir = image.path() + "/in";
  for (const ExfatRow& row : rows) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& name : row.files) write_file(dir + "/" + name, name);
    PosixFileServices files;
    FolderListing listing(files, dir, "en_US");
    listing.fill();
    // Stops here if a file was not created or not listed, because the fates below would then
    // belong to other rows.
    ASSERT_EQ(listing.count(), row.files.size());
    const NameList names(row.names);
    RenamePlan plan(listing);
    plan.update(names);
    std::vector<RowFate> fates;
    for (std::size_t k = 0; k < plan.row_count(); ++k) fates.push_back(plan.fate(k));
    EXPECT_EQ(fates, row.fates);
    const RunReport report = run(names, listing);
    ASSERT_EQ(report.size(), fates.size());
    for (std::size_t k = 0; k < fates.size(); ++k) {
      // No row expects kUnchanged, so success and kRenamed have to coincide here, unlike in the
      // random test.
      EXPECT_EQ(report.error(k) == 0, fates[k] == kRenamed) << "row " << k;
    }
  }
  std::filesystem::remove_all(dir);
}

// NTFS keeps Windows' attributes; a file marked "system" there is not listed.
TEST(SystemAttribute, HidesNtfsSystemFiles) {
  ScratchDir scratch;
  const MountedImage image(MountedImage::Kind::kNtfs, scratch.path());
  if (!image.mounted()) GTEST_SKIP() << image.why_not();
  // Not empty: ntfs-3g takes an empty system file for an Interix FIFO.
  for (const char* name : {"a.txt", "marked.txt", "b.txt"}) {
    // The name serves as content, which gives each file at least one byte.
    write_file(image.path() + "/" + name, name);
  }
  const std::string marked = image.path() + "/marked.txt";
  std::uint32_t attributes = 0;
  // The attributes are one 32-bit word, and getxattr returns the number of bytes read, so any
  // other size stops the test before the word is changed.
  ASSERT_EQ(::getxattr(marked.c_str(), "system.ntfs_attrib", &attributes, sizeof attributes),
            static_cast<ssize_t>(sizeof attributes));
  // Adds one bit to the word just read, so the attributes the file already had are written back
  // with it.
  attributes |= 0x4;  // FILE_ATTRIBUTE_SYSTEM
  ASSERT_EQ(::setxattr(marked.c_str(), "system.ntfs_attrib", &attributes, sizeof attributes, 0), 0);
  PosixFileServices files;
  {
    FolderListing listing(files, image.path(), "en_US");
    listing.fill();
    EXPECT_EQ(listing.entries(), (Names{"a.txt", "b.txt"}));
    // Still a name the run cannot take.
    RenamePlan plan(listing);
    // Row 0 is a.txt, which would become "marked.txt" with its extension kept.
    plan.update(NameList("marked"));
    EXPECT_EQ(plan.fate(0), RowFate::kTakenByStayingFile);
  }
}

}  // namespace
}  // namespace zentaro
