#include "pc/toml_reader.h"

#include <fstream>
#include <sstream>

#include "pc/kernel.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

const char* type_name(toml::node_type t) {
    switch (t) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a text";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    default: return "nothing";
    }
}

}  // namespace

toml::table TomlReader::parse(const std::string& unreadable) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ConfigError(file, 0, unreadable);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return toml::parse(text.str(), file);
    } catch (const toml::parse_error& e) {
        throw ConfigError(file, int(e.source().begin.line), e.description().data());
    }
}

void TomlReader::fail(const toml::node& n, const std::string& reason) const {
    throw ConfigError(file, int(n.source().begin.line), reason);
}

void TomlReader::wrong_type(const toml::node& n, const std::string& name, const char* wanted) const {
    fail(n, name + " must be " + wanted + ", not " + type_name(n.type()));
}

void TomlReader::unknown(const toml::node& n, const std::string& key, const std::string& where) const {
    fail(n, "unknown key \"" + key + "\" in " + where);
}

int64_t TomlReader::integer(const toml::node& n, const std::string& name, int64_t lo, int64_t hi) const {
    auto v = n.value_exact<int64_t>();
    if (!v) wrong_type(n, name, "an integer");
    if (*v < lo || *v > hi)
        fail(n, name + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + std::to_string(*v));
    return *v;
}

std::string TomlReader::text(const toml::node& n, const std::string& name) const {
    auto v = n.value_exact<std::string>();
    if (!v) wrong_type(n, name, "a text");
    return *v;
}

bool TomlReader::boolean(const toml::node& n, const std::string& name) const {
    auto v = n.value_exact<bool>();
    if (!v) wrong_type(n, name, "true or false");
    return *v;
}

const toml::table& TomlReader::table(const toml::node& n, const std::string& name) const {
    if (!n.is_table()) wrong_type(n, name, "a table");
    return *n.as_table();
}

std::string TomlReader::host_path(const std::string& rel) const {
    std::string p = (base / rel).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string TomlReader::kept_path(const toml::node& n, const std::string& name, const std::string& rel) const {
    std::string p = host_path(rel);
    if (p.size() >= size_t(HOST_PATH_MAX))
        fail(n, name + " \"" + rel + "\" is longer than " + std::to_string(HOST_PATH_MAX - 1) + " characters as a host path");
    return p;
}

uint64_t TomlReader::size(const toml::node& n, const std::string& name) const {
    if (auto bytes = n.value_exact<int64_t>()) {
        if (*bytes <= 0) fail(n, name + " must be more than 0 bytes");
        return uint64_t(*bytes);
    }
    std::string t = text(n, name);
    auto bytes = parse_size(t);
    if (!bytes) fail(n, name + " \"" + t + "\" is no size (say \"32M\", \"1440K\" or a number of bytes)");
    if (*bytes == 0) fail(n, name + " must be more than 0 bytes");
    return *bytes;
}

std::string TomlReader::folder(const toml::node& n, const std::string& name) const {
    std::string rel = text(n, name);
    std::string p = kept_path(n, name, rel);
    std::error_code ec;
    if (!fs::exists(p, ec)) fail(n, name + " \"" + rel + "\" does not exist");
    if (!fs::is_directory(p, ec)) fail(n, name + " \"" + rel + "\" is no folder");
    return p;
}

std::string TomlReader::diskette(const toml::node& n, const std::string& name) const {
    std::string rel = text(n, name);
    std::string p = kept_path(n, name, rel);
    std::string why = diskette_problem(p);
    if (!why.empty()) fail(n, name + " \"" + rel + "\" " + why);
    return p;
}

}  // namespace pc
