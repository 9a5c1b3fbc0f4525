#include "desktop/services/update_manifest.h"

#include "core/json.h"
#include "desktop/services/semantic_version.h"

namespace {

std::expected<std::string, std::string> text_field(const Json& object, const char* key, bool required) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        if (required) return std::unexpected(std::string("the update manifest has no \"") + key + "\"");
        return std::string();
    }
    if (!found->is_string()) return std::unexpected(std::string("the update manifest's \"") + key + "\" is not text");
    return found->get<std::string>();
}

}  // namespace

std::expected<std::optional<UpdateInfo>, std::string> parse_update_manifest(std::string_view text,
                                                                            std::string_view platform,
                                                                            std::string_view installed_version) {
    Json manifest = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded()) return std::unexpected(std::string("the update manifest is not valid JSON"));
    if (!manifest.is_object()) return std::unexpected(std::string("the update manifest is not a JSON object"));

    UpdateInfo update;
    auto version = text_field(manifest, "version", true);
    if (!version) return std::unexpected(version.error());
    auto notes = text_field(manifest, "notes", false);
    if (!notes) return std::unexpected(notes.error());
    auto pub_date = text_field(manifest, "pub_date", false);
    if (!pub_date) return std::unexpected(pub_date.error());
    auto offered = parse_semantic_version(*version);
    if (!offered) return std::unexpected("the update manifest's version: " + offered.error());
    auto installed = parse_semantic_version(installed_version);
    if (!installed) return std::unexpected("the installed version: " + installed.error());
    if (*offered <= *installed) return std::nullopt;
    update.version = *version;
    update.notes = *notes;
    update.pub_date = *pub_date;

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return std::unexpected(std::string("the update manifest has no \"platforms\""));
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return std::unexpected("the update manifest has no build for " + std::string(platform));
    auto url = text_field(*entry, "url", true);
    if (!url) return std::unexpected(url.error());
    auto signature = text_field(*entry, "signature", true);
    if (!signature) return std::unexpected(signature.error());
    update.url = *url;
    update.signature = *signature;
    return std::optional<UpdateInfo>(std::move(update));
}
