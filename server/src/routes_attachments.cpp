// Attachment upload (multipart, one part "file") and download. Bytes are stored once per content;
// a download is for the uploader and for both parties of a message that carries the attachment.
#include <glib.h>
#include <libsoup/soup.h>

#include "app.h"
#include "attachments.h"
#include "form_filename.h"
#include "identifiers.h"
#include "image_type.h"
#include "refusal.h"
#include "routes.h"

namespace olva {
namespace {

constexpr size_t kUploadLimit = 10 * 1024 * 1024;

struct UploadedFile {
  std::string filename;
  std::string declared_type;
  std::string bytes;
};

UploadedFile file_part(const Request& request) {
  if (request.content_type != "multipart/form-data") throw Refusal(415, "Send the file as multipart/form-data.");
  g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
  soup_message_headers_replace(headers, "Content-Type", request.content_type_header.c_str());
  g_autoptr(GBytes) body = g_bytes_new(request.body.data(), request.body.size());
  g_autoptr(SoupMultipart) multipart = soup_multipart_new_from_message(headers, body);
  if (!multipart) throw Refusal(400, "The form could not be read.");
  for (int i = 0; i < soup_multipart_get_length(multipart); ++i) {
    SoupMessageHeaders* part_headers = nullptr;
    GBytes* part_body = nullptr;
    if (!soup_multipart_get_part(multipart, i, &part_headers, &part_body)) continue;
    g_autofree char* disposition = nullptr;
    GHashTable* params = nullptr;
    if (!soup_message_headers_get_content_disposition(part_headers, &disposition, &params)) continue;
    auto* name = static_cast<const char*>(g_hash_table_lookup(params, "name"));
    if (name && g_strcmp0(name, "file") == 0) {
      UploadedFile file;
      const char* raw = soup_message_headers_get_one(part_headers, "Content-Disposition");
      if (auto filename = raw ? form_filename(raw) : std::nullopt) file.filename = *filename;
      if (const char* type = soup_message_headers_get_content_type(part_headers, nullptr)) {
        g_autofree char* lower = g_ascii_strdown(type, -1);
        file.declared_type = lower;
      }
      gsize size = 0;
      auto data = static_cast<const char*>(g_bytes_get_data(part_body, &size));
      file.bytes.assign(data ? data : "", size);
      g_hash_table_destroy(params);
      return file;
    }
    g_hash_table_destroy(params);
  }
  throw Refusal(400, "The form has no part named file.");
}

// The file's own name, without any folder, control characters or overlong tail. Only "/" parts folders:
// a backslash belongs to a name on this system.
std::string clean_filename(const std::string& given) {
  std::string name = given.substr(given.find_last_of('/') == std::string::npos ? 0 : given.find_last_of('/') + 1);
  std::string clean;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
  if (!g_utf8_validate(clean.data(), static_cast<gssize>(clean.size()), nullptr)) clean.clear();
  if (clean.size() > 255) {
    const char* end = g_utf8_find_prev_char(clean.data(), clean.data() + 256);
    clean.resize(end ? static_cast<size_t>(end - clean.data()) : 0);
  }
  return clean.empty() || clean == "." || clean == ".." ? "attachment" : clean;
}

std::string sha256_hex(const std::string& bytes) {
  g_autofree char* digest =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return digest;
}

Response upload(App& app, Request& request) {
  UploadedFile file = file_part(request);
  if (file.bytes.empty()) throw Refusal(400, "The file is empty.");
  // What the bytes are decides the type; a part that claims a non-image is refused as well.
  std::string mime = sniff_image(file.bytes);
  bool declared_image = file.declared_type.empty() || file.declared_type == "application/octet-stream" ||
                        file.declared_type.rfind("image/", 0) == 0;
  if (mime.empty() || !declared_image)
    throw Refusal(415, "Only png, jpeg, gif and webp images can be attached.");

  std::string id = random_id();
  std::string digest = sha256_hex(file.bytes);
  std::string filename = clean_filename(file.filename);
  Transaction tx(app.db);
  std::vector<uint8_t> blob(file.bytes.begin(), file.bytes.end());
  app.db.prepare("INSERT OR IGNORE INTO blobs (sha256, data) VALUES (?, ?)").bind(1, digest).bind_blob(2, blob).run();
  app.db.prepare("INSERT INTO attachments (id, uploader_id, sha256, mime, filename, size, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(1, id).bind(2, request.user_id).bind(3, digest).bind(4, mime).bind(5, filename)
      .bind(6, static_cast<int64_t>(file.bytes.size())).bind(7, app.now()).run();
  tx.commit();
  return json_reply(*attachment_record(app.db, id));
}

Response download(App& app, Request& request) {
  const std::string& id = request.params[0];
  auto row = app.db.prepare(
      "SELECT a.mime, b.data FROM attachments a JOIN blobs b ON b.sha256 = a.sha256 WHERE a.id = ?1 AND ("
      "a.uploader_id = ?2 OR EXISTS (SELECT 1 FROM message_attachments ma JOIN messages m ON m.seq = ma.message_seq "
      "WHERE ma.attachment_id = a.id AND (m.from_id = ?2 OR m.to_id = ?2)))");
  if (!row.bind(1, id).bind(2, request.user_id).step()) throw Refusal(404, "There is no such attachment.");
  std::vector<uint8_t> data = row.blob(1);
  return bytes_reply(row.text(0), std::string(data.begin(), data.end()));
}

}  // namespace

void add_attachment_routes(Router& router) {
  router.add({"POST", "/attachments", Auth::bearer, kUploadLimit + 64 * 1024, upload});
  router.add({"GET", "/attachments/{}", Auth::bearer, 0, download});
}

}  // namespace olva
