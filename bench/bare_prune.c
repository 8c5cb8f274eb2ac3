/* The bare limit for pruning: read the directory, sort the day logs' names, and unlink all but
   the newest KEEP of them with their logon list files. Nothing is reported. */

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static int compare(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bare_prune DIRECTORY KEEP\n");
    return 2;
  }
  const size_t keep = strtoul(argv[2], NULL, 10);
  const int fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  DIR* dir = fdopendir(dup(fd));
  if (fd < 0 || dir == NULL) return 1;
  size_t n = 0, capacity = 1024;
  char** names = malloc(capacity * sizeof *names);
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    const size_t length = strlen(entry->d_name);
    if (length < 4 || strcasecmp(entry->d_name + length - 4, ".LOG") != 0) continue;
    if (n == capacity) names = realloc(names, (capacity *= 2) * sizeof *names);
    names[n++] = strdup(entry->d_name);
  }
  qsort(names, n, sizeof *names, compare);
  for (size_t i = 0; i + keep < n; ++i) {
    unlinkat(fd, names[i], 0);
    names[i][strlen(names[i]) - 1] = 'L';
    unlinkat(fd, names[i], 0);
  }
  return 0;
}
