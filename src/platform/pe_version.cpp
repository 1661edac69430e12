/*
 * Finds the FileVersion text inside a Windows executable. VersionResource checks the MZ and PE
 * signatures, builds a section table to turn relative virtual addresses into file offsets, and
 * walks three levels of the resource directory (type 16, then the first name, then the first
 * language) to read the version resource's bytes. FileVersionFromResource parses those bytes as
 * nested length-prefixed blocks. It uses each language and code page pair in
 * VarFileInfo/Translation to name a StringFileInfo table and returns the first non-empty
 * FileVersion found. Every read is bounds-checked, and any failure gives "".
 */
#include "platform/pe_version.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/file_text.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr uint32_t kVersionResourceType = 16;
constexpr size_t kMaxResourceBytes = 1 << 20;
constexpr int kMaxBlockDepth = 8;

// Little-endian reads with bounds checks over a byte range.
struct Bytes {
  std::string_view data;
  std::optional<uint32_t> U16(size_t at) const {
    // `at` is tested before `size - at`, so the subtraction cannot wrap when `at` lies past the
    // end.
    if (at > data.size() || data.size() - at < 2) return std::nullopt;
    return static_cast<uint32_t>(static_cast<uint8_t>(data[at]) |
                                 static_cast<uint8_t>(data[at + 1]) << 8);
  }
  std::optional<uint32_t> U32(size_t at) const {
    auto low = U16(at), high = U16(at + 2);
    if (!low || !high) return std::nullopt;
    return *low | *high << 16;
  }
};

// A node of the version resource: key, value bytes, and the bytes of its children.
struct Block {
  std::u16string key;
  std::string_view value;
  std::string_view children;
  uint32_t type = 0;
};

// Rounds up to a multiple of 4: 7 becomes 8, and 8 stays 8.
size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// Reads the block at the start of `data`; `length` receives its full padded size.
std::optional<Block> ReadBlock(std::string_view data, size_t& length) {
  Bytes bytes{data};
  auto total = bytes.U16(0), valueLength = bytes.U16(2), type = bytes.U16(4);
  // A block must hold at least its three 16-bit header fields and fit inside `data`; everything
  // after this sees only its first `total` bytes.
  if (!total || !valueLength || !type || *total < 6 || *total > data.size()) return std::nullopt;
  data = data.substr(0, *total);
  Block block;
  block.type = *type;
  size_t at = 6;
  // The key is NUL-terminated UTF-16 starting at byte 6; with no terminator inside the block the
  // whole block is rejected.
  for (;; at += 2) {
    auto unit = Bytes{data}.U16(at);
    if (!unit) return std::nullopt;
    if (*unit == 0) break;
    block.key += static_cast<char16_t>(*unit);
  }
  at = Align4(at + 2);
  // Text values count characters, binary values count bytes.
  size_t valueBytes = *type == 1 ? *valueLength * size_t{2} : *valueLength;
  // Clamping lets a value length that runs past the block yield a shorter value instead of
  // failing.
  if (at > data.size()) at = data.size();
  block.value = data.substr(at, std::min(valueBytes, data.size() - at));
  at = std::min(Align4(at + valueBytes), data.size());
  block.children = data.substr(at);
  // `total` comes from a 16-bit field, so this is Align4(total): 0x5E gives 0x60. It is never
  // below 8, so Children always moves forward.
  length = std::min(Align4(*total), size_t{0xFFFF} + 3);
  return block;
}

std::vector<Block> Children(const Block& parent) {
  std::vector<Block> children;
  std::string_view rest = parent.children;
  while (rest.size() >= 6) {
    size_t length = 0;
    auto child = ReadBlock(rest, length);
    if (!child) break;
    children.push_back(*child);
    // A child whose padded length reaches the end of the parent's bytes is the last one.
    if (length >= rest.size()) break;
    rest.remove_prefix(length);
  }
  return children;
}

// The child of `block` whose key is `path`'s first component (without ASCII case), and so on.
std::optional<Block> Find(const Block& block, const std::vector<std::u16string>& path,
                          size_t index = 0) {
  if (index == path.size()) return block;
  // Caps the recursion; the paths used here have at most three components.
  if (index >= kMaxBlockDepth) return std::nullopt;
  for (const Block& child : Children(block))
    if (EqualsNoCase(Utf16ToUtf8(child.key), Utf16ToUtf8(path[index])))
      return Find(child, path, index + 1);
  return std::nullopt;
}

std::u16string Wide(const char* text) { return Utf8ToUtf16(text); }

// Reads `length` bytes at `offset` of an open file.
std::optional<std::string> ReadAt(int fd, uint64_t offset, size_t length) {
  std::string out(length, '\0');
  size_t done = 0;
  while (done < length) {
    // A read that returns 0 (end of file before `length` bytes) counts as a failure, like an
    // error.
    ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  return out;
}

struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// The file offset of a relative virtual address.
std::optional<uint64_t> FileOffset(const std::vector<Section>& sections, uint32_t rva) {
  for (const Section& s : sections) {
    // The address must fall inside the section's raw data. For a section at 0x2000 with 0x400 raw
    // bytes at file offset 0x600, RVA 0x2100 maps to 0x700. Addresses in the part beyond the raw
    // data are rejected.
    uint32_t size = std::max(s.virtualSize, s.rawSize);
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size &&
        rva - s.virtualAddress < s.rawSize)
      return uint64_t{s.rawOffset} + (rva - s.virtualAddress);
  }
  return std::nullopt;
}

// The version resource's bytes: resource directory → type 16 → first name → first language.
std::optional<std::string> VersionResource(int fd) {
  // 64 bytes reach the 32-bit offset of the PE header at 0x3C.
  auto head = ReadAt(fd, 0, 64);
  if (!head || !head->starts_with("MZ")) return std::nullopt;
  auto peOffset = Bytes{*head}.U32(0x3C);
  if (!peOffset) return std::nullopt;
  auto pe = ReadAt(fd, *peOffset, 24 + 240);
  if (!pe || !pe->starts_with(std::string_view("PE\0\0", 4))) return std::nullopt;
  Bytes header{*pe};
  uint32_t sectionCount = header.U16(6).value_or(0), optionalSize = header.U16(20).value_or(0);
  uint32_t magic = header.U16(24).value_or(0);
  // The optional header's magic decides where its data directories begin; any other magic ends the
  // search.
  size_t directories = magic == 0x20b ? 24 + 112 : magic == 0x10b ? 24 + 96 : 0;
  if (!directories) return std::nullopt;
  // Directories are 8 bytes each, and the resource directory's RVA is at index 2.
  auto resourceRva = header.U32(directories + 2 * 8);
  if (!resourceRva || *resourceRva == 0 || sectionCount > 96) return std::nullopt;

  // The section table follows the optional header, 40 bytes per section.
  auto table = ReadAt(fd, uint64_t{*peOffset} + 24 + optionalSize, sectionCount * size_t{40});
  if (!table) return std::nullopt;
  std::vector<Section> sections;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    Bytes s{std::string_view(*table).substr(i * 40, 40)};
    sections.push_back({s.U32(12).value_or(0), s.U32(8).value_or(0), s.U32(16).value_or(0),
                        s.U32(20).value_or(0)});
  }
  auto base = FileOffset(sections, *resourceRva);
  if (!base) return std::nullopt;

  // Walks one directory level: the entry with `id`, or the first entry when `id` is 0.
  auto enter = [&](uint32_t offset, uint32_t id) -> std::optional<uint32_t> {
    auto dir = ReadAt(fd, *base + offset, 16);
    if (!dir) return std::nullopt;
    uint32_t count = Bytes{*dir}.U16(12).value_or(0) + Bytes{*dir}.U16(14).value_or(0);
    auto entries = ReadAt(fd, *base + offset + 16, std::min<uint32_t>(count, 4096) * size_t{8});
    if (!entries) return std::nullopt;
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 4096); ++i) {
      Bytes e{std::string_view(*entries).substr(i * 8, 8)};
      if (id == 0 || e.U32(0) == id) return e.U32(4);
    }
    return std::nullopt;
  };
  auto type = enter(0, kVersionResourceType);
  // The type and name levels must lead to subdirectories; the language level must lead to a data
  // entry.
  if (!type || !(*type & 0x80000000u)) return std::nullopt;
  auto name = enter(*type & 0x7FFFFFFFu, 0);
  if (!name || !(*name & 0x80000000u)) return std::nullopt;
  auto language = enter(*name & 0x7FFFFFFFu, 0);
  if (!language || (*language & 0x80000000u)) return std::nullopt;
  auto leaf = ReadAt(fd, *base + *language, 16);
  if (!leaf) return std::nullopt;
  auto dataRva = Bytes{*leaf}.U32(0), size = Bytes{*leaf}.U32(4);
  // The data entry gives the data's RVA and size; resources over 1 MiB are refused.
  if (!dataRva || !size || *size > kMaxResourceBytes) return std::nullopt;
  auto dataOffset = FileOffset(sections, *dataRva);
  if (!dataOffset) return std::nullopt;
  return ReadAt(fd, *dataOffset, *size);
}

}  // namespace

std::string FileVersionFromResource(std::string_view resource) {
  size_t length = 0;
  auto root = ReadBlock(resource, length);
  if (!root) return {};
  auto translation = Find(*root, {Wide("VarFileInfo"), Wide("Translation")});
  if (!translation) return {};
  // Each translation is two 16-bit values, printed as 8 hex digits: 0x0001 and 0x00ab make the
  // table name "000100ab".
  for (size_t i = 0; i + 4 <= translation->value.size(); i += 4) {
    Bytes pair{translation->value};
    char table[16];
    std::snprintf(table, sizeof table, "%04x%04x", pair.U16(i).value_or(0),
                  pair.U16(i + 2).value_or(0));
    auto version = Find(*root, {Wide("StringFileInfo"), Wide(table), Wide("FileVersion")});
    if (version) {
      std::string text = Utf16LeText(version->value);
      if (!text.empty()) return text;
    }
  }
  return {};
}

// Gives "" when the file cannot be opened as a regular file.
std::string FileVersionString(const std::string& path) {
  UniqueFd fd = OpenRegularFile(path);
  if (!fd.Valid()) return {};
  auto resource = VersionResource(fd.Get());
  return resource ? FileVersionFromResource(*resource) : std::string();
}

}  // namespace platform
