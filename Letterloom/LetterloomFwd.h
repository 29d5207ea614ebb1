#pragma once

// Forward declarations of the text framework's public classes.

class TXChannelString;
class TXTextInput;
class TXTextInput_Factory;
class TXTextLayout;
class TXTextLayout_Factory;
