/*
 * Builds minimal Windows PE images for tests. VersionResource makes a VS_VERSION_INFO resource
 * holding file version strings and translation pairs. PeWithResource wraps such a resource in a
 * 32-bit PE file whose only section, .rsrc, holds a three-level resource directory followed by the
 * resource bytes. Put16 and Put32 write little-endian values at an offset, growing the string as
 * needed. Block lays out each nested record of length, value length, type and key.
 */
#include "support/pe_builder.h"

namespace testing_support {
namespace {

void Put16(std::string& out, size_t at, uint32_t v) {
  // Zero-fills up to at + 2, so a write past the end extends the string; Put16 on an empty string
  // at 0 yields two bytes.
  if (out.size() < at + 2) out.resize(at + 2);
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, size_t at, uint32_t v) {
  // Low half first: 0xFEEF04BD is stored as BD 04 EF FE.
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

void Pad4(std::string& out) {
  while (out.size() % 4) out += '\0';
}

std::string Utf16z(const std::string& ascii) {
  std::string out;
  // Adds a zero high byte to each char, so only ASCII comes out as correct UTF-16LE.
  for (char c : ascii) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}

// One block: length, value length, type, key, padding, value, padding, children.
std::string Block(const std::string& key, const std::string& value, uint16_t type,
                  uint16_t valueLength, const std::vector<std::string>& children) {
  // These six bytes hold the length, value length and type, filled in once the block's full size
  // is known.
  std::string out(6, '\0');
  out += Utf16z(key);
  Pad4(out);
  out += value;
  for (const std::string& child : children) {
    Pad4(out);
    out += child;
  }
  // The length covers the header, key, value and children with the padding between them, but no
  // padding after the last child.
  Put16(out, 0, static_cast<uint32_t>(out.size()));
  Put16(out, 2, valueLength);
  Put16(out, 4, type);
  return out;
}

}  // namespace

std::string VersionResource(const std::vector<std::pair<uint16_t, uint16_t>>& translations,
                            const std::vector<std::pair<std::string, std::string>>& fileVersions) {
  std::vector<std::string> tables;
  for (const auto& [name, version] : fileVersions) {
    std::string text = Utf16z(version);
    // Type 1 marks text, and the value length counts UTF-16 units including the terminator: "1.0"
    // takes 8 bytes, so 4.
    std::string entry = Block("FileVersion", text, 1, static_cast<uint16_t>(text.size() / 2), {});
    tables.push_back(Block(name, "", 1, 0, {entry}));
  }
  std::string pairs;
  for (const auto& [language, codePage] : translations) {
    // Each pair takes 4 bytes, language then code page, appended at the current end.
    size_t at = pairs.size();
    Put16(pairs, at, language);
    Put16(pairs, at + 2, codePage);
  }
  std::string translation =
      Block("Translation", pairs, 0, static_cast<uint16_t>(pairs.size()), {});
  std::string fixed(52, '\0');
  Put32(fixed, 0, 0xFEEF04BD);
  return Block("VS_VERSION_INFO", fixed, 0, 52,
               {Block("StringFileInfo", "", 1, 0, tables),
                Block("VarFileInfo", "", 1, 0, {translation})});
}

std::string PeWithResource(const std::string& resource) {
  // The section table follows the 4-byte signature, the 20-byte file header and the 224-byte
  // optional header: 0x40 + 248 = 0x138.
  constexpr uint32_t kPe = 0x40, kSectionTable = kPe + 24 + 224, kRaw = 0x200, kRva = 0x1000;
  // Three 16-byte directories, each followed by its single 8-byte entry (0x18 each), then the
  // 16-byte data entry at 0x48, for 0x58 bytes in all.
  std::string rsrc(0x58, '\0');
  // type 16 → name 1 → language 0x409 → data entry
  Put16(rsrc, 0x0E, 1);
  Put32(rsrc, 0x10, 16);
  // The high bit marks the offset as pointing to a subdirectory, here at 0x18; the entry at 0x44
  // lacks it and points to the data entry.
  Put32(rsrc, 0x14, 0x80000018);
  Put16(rsrc, 0x18 + 0x0E, 1);
  Put32(rsrc, 0x28, 1);
  Put32(rsrc, 0x2C, 0x80000030);
  Put16(rsrc, 0x30 + 0x0E, 1);
  Put32(rsrc, 0x40, 0x409);
  Put32(rsrc, 0x44, 0x48);
  // The resource follows the 0x58-byte directory within the section, so its RVA is kRva + 0x58.
  Put32(rsrc, 0x48, kRva + 0x58);
  Put32(rsrc, 0x4C, static_cast<uint32_t>(resource.size()));
  rsrc += resource;

  std::string file(kRaw, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, kPe);
  file.replace(kPe, 4, std::string("PE\0\0", 4));
  Put16(file, kPe + 4, 0x14C);
  Put16(file, kPe + 6, 1);    // sections
  Put16(file, kPe + 20, 224);  // optional header size
  Put16(file, kPe + 24, 0x10B);
  Put32(file, kPe + 24 + 92, 16);
  // The resource directory is data directory 2, at 96 + 2 × 8 in the optional header.
  Put32(file, kPe + 24 + 96 + 16, kRva);
  Put32(file, kPe + 24 + 96 + 20, static_cast<uint32_t>(rsrc.size()));
  file.replace(kSectionTable, 5, ".rsrc");
  Put32(file, kSectionTable + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(file, kSectionTable + 12, kRva);
  Put32(file, kSectionTable + 16, static_cast<uint32_t>(rsrc.size()));
  Put32(file, kSectionTable + 20, kRaw);
  // The header area ends at kRaw, the section's file offset, so appending puts rsrc exactly there.
  return file + rsrc;
}

}  // namespace testing_support
