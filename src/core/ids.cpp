/*
 * Turns text parts, whole strings and files into lower-case hex digests through OpenSSL. The
 * in-memory functions share one path: digestHex feeds the parts to a digest context, cuts the
 * result to a byte count and passes it to hex. Files take a loop of their own, since their bytes
 * arrive in pieces. No state outlives a call.
 */
#include "core/ids.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace orvanta {
namespace {

// The high four bits come first, so the byte 0xAF gives "af".
std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// Digest of the parts joined by sep, fed piecewise so the joined text is
// never built; returns the first hexBytes bytes of the digest as hex.
template <class Part>
std::string digestHex(const EVP_MD* md, std::span<const Part> parts, std::size_t hexBytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts: {"a", "b"} is hashed as "a|b", and a single part
    // exactly as it is.
    if (i > 0) EVP_DigestUpdate(ctx.get(), "|", 1);
    EVP_DigestUpdate(ctx.get(), std::string_view(parts[i]).data(),
                     std::string_view(parts[i]).size());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  // A hexBytes above the digest's length gives all of it: with EVP_MAX_MD_SIZE, SHA-1's 20 bytes
  // become 40 digits.
  return hex(digest, std::min<std::size_t>(len, hexBytes));
}

constexpr std::size_t kStableIDBytes = 8;

}  // namespace

std::string stableID(std::span<const std::string_view> parts) {
  return digestHex(EVP_sha1(), parts, kStableIDBytes);
}
std::string stableID(std::span<const std::string> parts) {
  return digestHex(EVP_sha1(), parts, kStableIDBytes);
}
std::string stableID(std::initializer_list<std::string_view> parts) {
  return stableID(std::span<const std::string_view>(parts.begin(), parts.size()));
}

std::string sha1Hex(std::string_view data) {
  return digestHex(EVP_sha1(), std::span<const std::string_view>(&data, 1), EVP_MAX_MD_SIZE);
}
std::string sha256Hex(std::string_view data) {
  return digestHex(EVP_sha256(), std::span<const std::string_view>(&data, 1), EVP_MAX_MD_SIZE);
}

bool sameHexDigest(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

Result<std::string> sha256File(const std::string& path) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
  if (!file) return fail("open " + path + ": " + std::strerror(errno));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 18);
  // fread returns 0 at the end and on an error alike, so ferror decides after the loop. Only the
  // bytes got are hashed, as the last piece may be short.
  while (size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get())) {
    EVP_DigestUpdate(ctx.get(), buffer.data(), got);
  }
  if (std::ferror(file.get())) return fail("read " + path + ": " + std::strerror(errno));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  return hex(digest, len);
}

}  // namespace orvanta
