#include "attachments.h"

namespace olva {
namespace {

Json record(const Statement& row) {
  return {{"id", row.text(0)}, {"sha256", row.text(1)}, {"mime", row.text(2)}, {"filename", row.text(3)}};
}

}  // namespace

std::optional<Json> attachment_record(Db& db, const std::string& id) {
  auto row = db.prepare("SELECT id, sha256, mime, filename FROM attachments WHERE id = ?");
  if (!row.bind(1, id).step()) return std::nullopt;
  return record(row);
}

Json message_attachments(Db& db, int64_t message_seq) {
  Json list = Json::array();
  auto rows = db.prepare(
      "SELECT a.id, a.sha256, a.mime, a.filename FROM message_attachments m JOIN attachments a ON a.id = m.attachment_id "
      "WHERE m.message_seq = ? ORDER BY m.position");
  rows.bind(1, message_seq);
  while (rows.step()) list.push_back(record(rows));
  return list;
}

}  // namespace olva
