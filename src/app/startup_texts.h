/*
 * Keeps the UTF-16 texts of the start-up message boxes as compile-time views. Most hold an English
 * paragraph, a line break and its Arabic counterpart in one string, so a single box shows both
 * languages. The window-creation text is English only.
 */
#pragma once
// The bilingual boxes of start-up.

#include <string_view>

inline constexpr std::u16string_view kAlreadyRunningText =
    u"The application is already running.\n\nالتطبيق قيد التشغيل بالفعل.";
inline constexpr std::u16string_view kInstanceLockFailedText =
    u"The application cannot start: its lock file could not be created. Check that your user "
    u"folders are writable, then try again.\n"
    u"تعذر تشغيل التطبيق: لم يمكن إنشاء ملف القفل. تأكد من إمكانية الكتابة في مجلدات المستخدم، "
    u"ثم حاول مرة أخرى.";
inline constexpr std::u16string_view kDeviceInfoText =
    u"Unable to read device information. The application will close. Please contact support.\n"
    u"تعذر قراءة معلومات الجهاز. سيتم إغلاق التطبيق. يرجى التواصل مع الدعم الفني.";
inline constexpr std::u16string_view kWindowCreationFailedText =
    u"Failed to create the application window.";
// Caption suffix of the platform's own message ("server:" link errors).
inline constexpr std::u16string_view kErrorWordArabic = u"خطأ";
