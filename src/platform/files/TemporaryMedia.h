#pragma once

#include "platform/Result.h"
#include "platform/files/FolderPath.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

// Private copies of card media for the players and decoders that need a file:
// "qorcard_img_<ID>_<tag>.<ext>" for images and "qorcard_<ID>_<tag>.<ext>" for
// videos, where the tag is a digest of the bytes, so changed content never
// reuses an old copy. Writing a card's copy removes its copies of older
// content. Links in the folder are never followed nor reused. Any thread.
namespace quorvane::TemporaryMedia {

enum class Kind { image, video };

// "qorcard_img_<ID>_" or "qorcard_<ID>_".
QString prefix(Kind kind, const QUuid& cardId);

// The copy of `content` in `folder` (made private with AppPaths::privateFolder
// when missing), written unless a regular file of that name is there.
Result<QString> write(const QString& folder, Kind kind, const QUuid& cardId, const QByteArray& content,
                      const QString& extension);
// The same in the user's private temporary folder.
Result<QString> write(Kind kind, const QUuid& cardId, const QByteArray& content, const QString& extension);

// Removes the card's copies in the folder except `keep` (a file name).
void removeStaleCopies(const FolderPath& folder, Kind kind, const QUuid& cardId, const QString& keep = {});

} // namespace quorvane::TemporaryMedia
