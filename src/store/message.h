#pragma once
// Messages and the in-memory message list (see model/message.h), under the store's names.
#include "model/message.h"

namespace store {

using model::ApplyExpiry;
using model::EmptyMessage;
using model::ExpireAll;
using model::Find;
using model::HasEnded;
using model::HasUrl;
using model::MarkDirty;
using model::Merge;
using model::Message;
using model::MessageFromFields;
using model::MessageList;
using model::SetDeleted;
using model::SetRead;
using model::WelcomeMessageId;

}  // namespace store
