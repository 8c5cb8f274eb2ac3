#include "retention/pruned_directory.h"

namespace {

file_fate fate_of(platform::deletion deletion) {
  switch (deletion.outcome) {
    case platform::removal::removed:
      return fate::removed;
    case platform::removal::changed:
      return fate::changed;
    case platform::removal::read_only:
      return fate::read_only;
    case platform::removal::no_plain_file:
      return fate::no_plain_file;
    case platform::removal::failed:
      break;
  }
  return {fate::failed, deletion.error};
}

}  // namespace

pruned_directory system_directory(const platform::directory& logdir, archive_readback& archives) {
  return {
      [&logdir](const std::string& name) { return platform::name_on_disk(logdir, name); },
      [&archives](const std::string& name) { return read_back(archives, name); },
      [&archives](const std::string& name) { return flush_archive(archives, name); },
      [&logdir](const std::string& name, const platform::file_stamp& stamp) {
        return platform::changed_since(logdir, name, stamp);
      },
      [&logdir](const std::string& name) { return fate_of(platform::remove(logdir, name)); },
      [&logdir](const std::string& name) -> std::optional<std::pair<std::string, file_fate>> {
        auto removal = platform::remove_present(logdir, name);
        if (!removal) return std::nullopt;
        return std::pair{std::move(removal->name), fate_of(removal->removed)};
      },
      [&logdir](const std::string& name, const platform::file_stamp& stamp) {
        return fate_of(platform::remove_unchanged(logdir, name, stamp));
      },
  };
}

pruned_directory dry_run_directory(const platform::directory& logdir, archive_readback& archives) {
  pruned_directory directory = system_directory(logdir, archives);
  const auto look = [&logdir](const std::string& name) {
    return fate_of(platform::deletability_of(logdir, name));
  };
  directory.remove = look;
  directory.remove_present = [&logdir, look](const std::string& name) {
    std::optional<std::pair<std::string, file_fate>> found;
    if (auto on_disk = platform::name_on_disk(logdir, name)) {
      const file_fate would = look(*on_disk);
      found.emplace(std::move(*on_disk), would);
    }
    return found;
  };
  directory.remove_unchanged = [look](const std::string& name, const platform::file_stamp&) {
    return look(name);
  };
  return directory;
}
