/*
 * Checks which mount points are kept from the text of a mount table, passed in as a string so that
 * the machine's own mounts play no part.
 */
#include "core/mount_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

TEST(MountTable, KeepsDisksAndSharesOnly) {
  const std::string table =
      "/dev/vda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw,nosuid 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sdb1 /media/user/My\\040Photos vfat rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "//host/share /mnt/smb cifs rw 0 0\n"
      "user@host: /home/user/remote fuse.sshfs rw 0 0\n"
      "portal /run/user/1000/doc fuse.portal rw 0 0\n"
      "/dev/vda1 /var/lib/docker ext4 rw 0 0\n"
      "/dev/vda1 / ext4 rw 0 0\n"
      "broken-line-without-fields\n";
  // The list is in table order. The octal escape \040 becomes the space in "My Photos", and the
  // second root line adds nothing, yet /dev/vda1 appears for both of its mount points.
  EXPECT_EQ(real_mount_points(table),
            (std::vector<std::string>{"/", "/media/user/My Photos", "/mnt/nfs", "/mnt/smb",
                                      "/home/user/remote", "/var/lib/docker"}));
}

TEST(MountTable, RootComesFirstEvenWithoutATable) {
  EXPECT_EQ(real_mount_points(""), std::vector<std::string>{"/"});
}

}  // namespace
}  // namespace zentaro
