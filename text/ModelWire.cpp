#include "ModelWire.h"
#include "CappedJson.h"
#include "ControlCharacters.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>

namespace {

using Ordered = nlohmann::ordered_json;
using Json = nlohmann::json;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QByteArray dump(const Ordered &body)
{
    // Replace, not throw, should a text hold a lone surrogate that became invalid UTF-8.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The reply body as text (it is logged), or "" when it is not valid UTF-8.
QString bodyText(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    return decoder.hasError() ? QString() : withoutControlCharacters(text);
}

// One step of a reply path: the member (or the first element) when it exists with the type.
const Json *member(const Json *value, const char *name, Json::value_t type)
{
    if (!value || !value->is_object())
        return nullptr;
    const auto it = value->find(name);
    if (it == value->end() || it->type() != type)
        return nullptr;
    return &*it;
}

const Json *firstObject(const Json *array)
{
    if (!array || array->empty() || !array->front().is_object())
        return nullptr;
    return &array->front();
}

// Status, then JSON, then the path that `walk` follows down to the answer string.
template <typename Walk>
ModelResult parseReply(int status, const QByteArray &body, Walk walk)
{
    if (status != 200)
        return ModelResult::failure(SmartRewriteError::apiError(status, bodyText(body)));
    // Size and nesting capped: a deeper or larger reply counts as not JSON.
    const Json document = CappedJson::parse(body).value_or(Json(Json::value_t::discarded));
    if (document.is_discarded())
        return ModelResult::failure(SmartRewriteError::jsonError(QStringLiteral("the reply is not JSON")));
    const Json *text = walk(&document);
    if (!text)
        return ModelResult::failure(SmartRewriteError::parseError());
    // The answer is text for the clipboard, a paste and the log: no control character of it
    // reaches them.
    return ModelResult::success(withoutControlCharacters(QString::fromStdString(text->get_ref<const std::string &>())).trimmed());
}

} // namespace

namespace ModelWire {

QByteArray geminiBody(const QString &system, const QString &user, const GenerationOptions &options)
{
    Ordered body;
    body["system_instruction"] = {{"parts", Ordered::array({{{"text", utf8(system)}}})}};
    body["contents"] = Ordered::array({{{"role", "user"}, {"parts", Ordered::array({{{"text", utf8(user)}}})}}});
    body["generationConfig"] = {{"temperature", options.temperature}, {"maxOutputTokens", options.maxOutputTokens}};
    return dump(body);
}

QByteArray groqBody(const QString &system, const QString &user, const GenerationOptions &options)
{
    Ordered body;
    body["model"] = groqModel;
    body["reasoning_effort"] = "low";
    body["messages"] = Ordered::array({{{"role", "system"}, {"content", utf8(system)}},
                                       {{"role", "user"}, {"content", utf8(user)}}});
    body["temperature"] = options.temperature;
    body["max_tokens"] = options.maxOutputTokens;
    return dump(body);
}

ModelResult geminiReply(int status, const QByteArray &body)
{
    return parseReply(status, body, [](const Json *root) {
        const Json *candidate = firstObject(member(root, "candidates", Json::value_t::array));
        const Json *content = member(candidate, "content", Json::value_t::object);
        const Json *part = firstObject(member(content, "parts", Json::value_t::array));
        return member(part, "text", Json::value_t::string);
    });
}

ModelResult groqReply(int status, const QByteArray &body)
{
    return parseReply(status, body, [](const Json *root) {
        const Json *choice = firstObject(member(root, "choices", Json::value_t::array));
        const Json *message = member(choice, "message", Json::value_t::object);
        return member(message, "content", Json::value_t::string);
    });
}

} // namespace ModelWire
