// C_WideDialogs, second source file: the stored forms of the dialog components (their
// published properties as name and value).
#include "dialogs/C_WideDialogs.h"

#include <algorithm>
#include <cstddef>

namespace {

// The variant must hold exactly T. Nothing is converted, so an integer given for a boolean
// property raises EReadError. The reference points into the property, so it lasts only as long as
// the property does.
template <class T>
const T& ValueOf(const TStoredProperty& property)
{
    if (const T* value = std::get_if<T>(&property.Value)) return *value;
    throw EReadError("Invalid value for property " + property.Name);
}

// Bit i of the set is named by table[i], so the table must keep the order of the enumeration.
// Names come out in that order: the default Options, bits 2 and 19, give the names in entries 2
// and 19.
template <class TOptions, std::size_t Count>
TIdentSet NamesOf(TOptions options, const TOptionFlag (&table)[Count])
{
    TIdentSet names;
    for (std::size_t i = 0; i < Count; ++i)
        if (options.Bits() & (1u << i)) names.push_back(table[i].Name);
    return names;
}

// The inverse of NamesOf. It starts from an empty set, so the names replace the previous options
// instead of adding to them, and an empty list clears them all. A repeated name does no harm.
template <class TOptions, std::size_t Count>
TOptions OptionsOf(const TStoredProperty& property, const TOptionFlag (&table)[Count])
{
    TOptions options;
    for (const std::string& name : ValueOf<TIdentSet>(property)) {
        const auto* entry = std::find_if(table, table + Count, [&](const TOptionFlag& e) { return name == e.Name; });
        if (entry == table + Count) throw EReadError("Invalid value for property " + property.Name + ": " + name);
        // The position in the table is the bit number: ofAllowMultiSelect, entry 6, adds 64. The
        // cast narrows the result back, since the arithmetic is done in unsigned int even for a
        // one-byte set.
        options = TOptions::FromBits(static_cast<decltype(options.Bits())>(options.Bits() | (1u << (entry - table))));
    }
    return options;
}

}  // namespace

TStoredProperties TWideCommonDialog::StoredProperties() const
{
    TStoredProperties properties;
    WriteProperties(properties);
    return properties;
}

// Properties take effect one by one, so those before a failing one stay applied. One that is
// absent keeps its present value, not its default, because only differences from the defaults are
// stored.
void TWideCommonDialog::ReadStoredProperties(const TStoredProperties& properties)
{
    for (const TStoredProperty& property : properties)
        if (!ReadProperty(property)) throw EReadError("Property " + property.Name + " does not exist");
}

void TWideCommonDialog::WriteProperties(TStoredProperties& properties) const
{
    if (!Ctl3D) properties.push_back({"Ctl3D", false});
    if (HelpContext != 0) properties.push_back({"HelpContext", HelpContext});
}

bool TWideCommonDialog::ReadProperty(const TStoredProperty& property)
{
    if (property.Name == "Ctl3D")
        Ctl3D = ValueOf<bool>(property);
    else if (property.Name == "HelpContext")
        HelpContext = ValueOf<std::int32_t>(property);
    else
        return false;
    return true;
}

void TWideOpenDialog::WriteProperties(TStoredProperties& properties) const
{
    TWideCommonDialog::WriteProperties(properties);
    const auto addText = [&](const char* name, const std::wstring& value) {
        if (!value.empty()) properties.push_back({name, value});
    };
    addText("DefaultExt", DefaultExt);
    // Reads the field because FileName() would give the path in the dialog while one is open. The
    // filter index below is read directly for the same reason.
    addText("FileName", fileName_);
    addText("Filter", Filter);
    if (filterIndex_ != 1) properties.push_back({"FilterIndex", filterIndex_});
    addText("InitialDir", initialDir_);
    // These must stay the same as the initial Options in the class, or a set equal to only one of
    // the two would not survive storing and reading. An empty set differs from them and is written
    // as an empty list.
    if (Options != TOpenOptions{ofHideReadOnly, ofEnableSizing})
        properties.push_back({"Options", NamesOf(Options, OptionFlagTable)});
    if (OptionsEx != TOpenOptionsEx{}) properties.push_back({"OptionsEx", NamesOf(OptionsEx, OptionExFlagTable)});
    addText("Title", Title);
}

// Names not matched here go to the base class, whose false makes ReadStoredProperties raise.
// Values with a setter pass through it, so a stored InitialDir is trimmed like one set in code.
bool TWideOpenDialog::ReadProperty(const TStoredProperty& property)
{
    const std::string& name = property.Name;
    if (name == "DefaultExt")
        DefaultExt = ValueOf<std::wstring>(property);
    else if (name == "FileName")
        SetFileName(ValueOf<std::wstring>(property));
    else if (name == "Filter")
        Filter = ValueOf<std::wstring>(property);
    else if (name == "FilterIndex")
        SetFilterIndex(ValueOf<std::int32_t>(property));
    else if (name == "InitialDir")
        SetInitialDir(ValueOf<std::wstring>(property));
    else if (name == "Options")
        Options = OptionsOf<TOpenOptions>(property, OptionFlagTable);
    else if (name == "OptionsEx")
        OptionsEx = OptionsOf<TOpenOptionsEx>(property, OptionExFlagTable);
    else if (name == "Title")
        Title = ValueOf<std::wstring>(property);
    else if (name == "FileEditStyle")
        ValueOf<TIdent>(property);  // obsolete: its value is read and thrown away
    else
        return TWideCommonDialog::ReadProperty(property);
    return true;
}
