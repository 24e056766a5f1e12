#pragma once
// Attachment records, as the server keeps them: the digest, type and name are the server's own,
// whatever a client claims.
#include <cstdint>
#include <optional>
#include <string>

#include "db.h"
#include "json.h"

namespace olva {

// {id, sha256, mime, filename} of an attachment, if it exists.
std::optional<Json> attachment_record(Db& db, const std::string& id);
// The records of a message's attachments, in the order they were sent.
Json message_attachments(Db& db, int64_t message_seq);

}  // namespace olva
