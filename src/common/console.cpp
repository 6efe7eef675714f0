/*
 * Hands the visitor each entry name in readdir's unsorted order, "." and ".." included, until it
 * declines.
 */
#include "common/console.h"

#include <dirent.h>

bool list_system_folder(const char* folder, FolderVisit visit, void* state) {
  DIR* dir = opendir(folder[0] == '\0' ? "." : folder);
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (!visit(entry->d_name, state)) break;
  }
  closedir(dir);
  return true;
}
