/* The bare limit for pruning: read the directory, sort the day logs' names, and unlink all but
   the newest KEEP of them with their logon list files. For each name of the directory it reads
   the entry, compares its last four bytes with ".LOG" and copies a day log's name; for each file
   pruned, the day log and then its logon list file, it makes one system call, unlinkat, by the
   name in the directory opened once: no look at the file, no report, no check that it went.
   With --report, each deletion also does what tevrask must do for it: one fstatat first (the
   look that leaves links and read-only files alone) and its report line, written on standard
   error and in TEVRASK.LOG, two writes: three system calls more a file. */

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int compare(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static void delete(int dir, int log, const char* name, const char* format) {
  if (log >= 0) {
    struct stat st;
    char line[512];
    fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW);
    unlinkat(dir, name, 0);
    const int length = snprintf(line, sizeof line, format, name);
    if (write(STDERR_FILENO, line, length) < 0 || write(log, line, length) < 0) exit(1);
  } else {
    unlinkat(dir, name, 0);
  }
}

int main(int argc, char** argv) {
  const int report = argc == 4 && strcmp(argv[1], "--report") == 0;
  if (argc != 3 + report) {
    fprintf(stderr, "usage: bare_prune [--report] DIRECTORY KEEP\n");
    return 2;
  }
  const size_t keep = strtoul(argv[2 + report], NULL, 10);
  const int fd = open(argv[1 + report], O_RDONLY | O_DIRECTORY);
  const int log = report ? open("TEVRASK.LOG", O_WRONLY | O_APPEND | O_CREAT, 0666) : -1;
  DIR* dir = fdopendir(dup(fd));
  if (fd < 0 || dir == NULL || (report && log < 0)) return 1;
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
    delete(fd, log, names[i], "Removed logfile %s\r\n");
    names[i][strlen(names[i]) - 1] = 'L';
    delete(fd, log, names[i], "Removed logon list file %s\r\n");
  }
  return 0;
}
