// Every WebView2 call of the program. The loader (WebView2Loader.dll) is
// opened at run time from the program's folder: the SDK's static loader is
// built for MSVC and does not link with mingw-w64.

#include <windows.h>

#include <shlwapi.h>
#include <wrl/client.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "WebView2.h"
#include "lib/shell/windows/folder_picker.hpp"
#include "lib/shell/windows/webview.hpp"
#include "lib/web/ipc_call.hpp"
#include "lib/web/link_policy.hpp"
#include "lib/web/window_requests.hpp"
#include "platform/paths.hpp"
#include "platform/shared_library.hpp"
#include "platform/uri_launcher.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::shell::windows {
namespace {

using Microsoft::WRL::ComPtr;
using platform::windows::narrow;
using platform::windows::widen;

// Both messages carry a PendingCall pointer in lparam that owns the call. They are WM_APP + 16 and
// WM_APP + 17; a new one must stay at or below kWebViewLastMessage to be passed on to on_message.
constexpr UINT kAnswerReady = kWebViewFirstMessage;
constexpr UINT kPickFolder = kWebViewFirstMessage + 1;

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The function pointers point into the DLL, so they are good only while `library` keeps it loaded.
struct Loader {
  std::unique_ptr<platform::SharedLibrary> library;
  CreateEnvironmentFn create = nullptr;
  VersionFn version = nullptr;
};

// Loaded once, on first use, and kept until the process ends. A failed load is kept as well: the
// pointers stay null and later calls don't try again, so callers test the pointers.
const Loader& loader() {
  static const Loader loaded = [] {
    Loader l;
    l.library = platform::SharedLibrary::open("WebView2Loader.dll");
    if (l.library) {
      l.create = reinterpret_cast<CreateEnvironmentFn>(l.library->symbol("CreateCoreWebView2EnvironmentWithOptions"));
      l.version = reinterpret_cast<VersionFn>(l.library->symbol("GetAvailableCoreWebView2BrowserVersionString"));
    }
    return l;
  }();
  return loaded;
}

// Takes over a string that WebView2 allocated: copies it to UTF-8, then frees it. The pointer must
// not be used afterwards. Null gives an empty string.
std::string take_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// IUnknown for our own COM objects of one interface: counted, deleted at
// the last Release.
template <class Iface, const IID& kIid>
class ComObject : public Iface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  // Virtual because Release deletes through this base, while the object is really a Handler, a
  // SchemeRegistration or an EnvironmentOptions.
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // `*out` is already null here, as COM asks of a failed query. On success the caller gets a
    // reference of its own to release.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kIid)) return E_NOINTERFACE;
    *out = static_cast<Iface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first: after `delete this` the member no longer exists.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at 1, the creator's own reference. A new object must therefore go into a ComPtr with
  // Attach, which adds none; plain assignment would make the count 2 and the object would never be
  // deleted.
  std::atomic<ULONG> refs_{1};
};

// A COM object around one std::function: the handlers WebView2 calls back.
template <class Iface, const IID& kIid, class... Args>
class Handler final : public ComObject<Iface, kIid> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(Args...)> fn_;
};

// type_identity_t keeps `fn` out of template deduction, so a lambda converts to the std::function.
// That is why callers spell out the interface, its IID and the argument types.
template <class Iface, const IID& kIid, class... Args>
ComPtr<Iface> make_handler(std::type_identity_t<std::function<HRESULT(Args...)>> fn) {
  ComPtr<Iface> handler;
  handler.Attach(new Handler<Iface, kIid, Args...>(std::move(fn)));
  return handler;
}

// Our two schemes: tidelark://app (the page) and tidelark-asset://localhost
// (thumbnails, loaded by the page).
class SchemeRegistration final
    : public ComObject<ICoreWebView2CustomSchemeRegistration, IID_ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring name, std::vector<std::wstring> allowed_origins)
      : name_(std::move(name)), origins_(std::move(allowed_origins)) {}
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_text(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return give(value, TRUE); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    // A scheme without listed origins answers with count 0 and a null list, which is a success.
    if (origins_.empty()) return S_OK;
    // The array and each string in it are separate CoTaskMemAlloc blocks, because the caller frees
    // them one by one with CoTaskMemFree.
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * origins_.size()));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (size_t i = 0; i < origins_.size(); ++i) copy_text(origins_[i], &list[i]);
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return give(value, TRUE); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return S_OK; }

 private:
  static HRESULT give(BOOL* out, BOOL value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static HRESULT copy_text(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    // Counts the terminator: a name of 3 characters takes (3 + 1) * 2 = 8 bytes on Windows.
    auto bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
  }
  std::wstring name_;
  std::vector<std::wstring> origins_;
};

using OptionsBase = ComObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions>;

// The options answer for their fourth form too (the custom schemes).
class EnvironmentOptions final : public OptionsBase, public ICoreWebView2EnvironmentOptions4 {
 public:
  // The asset scheme names the app origin as allowed, so that our page may load from it; the app
  // scheme lists no other origin.
  EnvironmentOptions() {
    schemes_[0].Attach(new SchemeRegistration(widen(web::kAppScheme), {}));
    schemes_[1].Attach(new SchemeRegistration(widen(web::kAssetScheme), {widen(web::kAppOrigin)}));
  }
  // The two bases each bring their own IUnknown and vtable, so the fourth form needs its own cast
  // to hand out the right pointer. Everything else, a null `out` included, is left to the base.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr || !IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      return OptionsBase::QueryInterface(riid, out);
    }
    *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    AddRef();
    return S_OK;
  }
  // Forwarded so that references taken through either interface land in the one counter of
  // OptionsBase.
  ULONG STDMETHODCALLTYPE AddRef() override { return OptionsBase::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OptionsBase::Release(); }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return text(TIDELARK_WEBVIEW2_TARGET_VERSION, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** schemes) override {
    if (count == nullptr || schemes == nullptr) return E_POINTER;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * schemes_.size()));
    if (list == nullptr) return E_OUTOFMEMORY;
    // The caller releases every entry it receives, so each gets a reference of its own; schemes_
    // keeps the first one. Without AddRef the caller's release would destroy a registration that
    // schemes_ still points to.
    for (size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].Get();
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *schemes = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return S_OK;
  }

 private:
  static HRESULT empty(LPWSTR* value) { return text(L"", value); }
  static HRESULT text(const wchar_t* source, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    size_t bytes = (std::wcslen(source) + 1) * sizeof(wchar_t);
    *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*value == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*value, source, bytes);
    return S_OK;
  }
  std::array<ComPtr<ICoreWebView2CustomSchemeRegistration>, 2> schemes_;
};

// Hands page files over to the dropped-paths receiver of the shell: the
// page posts the File objects of a drop, WebView2 gives us their paths.
constexpr const wchar_t* kDropScript =
    L"window.addEventListener('drop',function(e){var f=e.dataTransfer&&e.dataTransfer.files;"
    L"var w=window.chrome&&window.chrome.webview;"
    L"if(f&&f.length&&w&&w.postMessageWithAdditionalObjects){w.postMessageWithAdditionalObjects('tidelark-drop',f);}"
    L"},true);";

class EdgeWebView;

// One command call, held from its request until its answer is sent.
struct PendingCall {
  // Held by reference count, since the arguments are needed after the event handler has returned.
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
  // Keeps the request open past the handler; the page gets its answer only once Complete is
  // called.
  ComPtr<ICoreWebView2Deferral> deferral;
  std::string body;
  web::CallAnswer answer;
};

// Set up in steps that each start from the callback of the one before: start, on_environment,
// on_controller, then configure and the first navigation. Requests of the page arrive in
// on_request, where files are answered at once and commands become a PendingCall that returns
// through post and on_message. Until on_controller has run, controller_ and view_ are null, and
// the public methods have to cope with that. The WebView2 objects belong to the UI thread; post is
// the way back to it from elsewhere.
class EdgeWebView final : public WebView {
 public:
  EdgeWebView(HWND window, Dispatcher& dispatcher, WebViewEvents events)
      : window_(window), dispatcher_(dispatcher), events_(std::move(events)) {}

  void start() {
    const Loader& l = loader();
    // `failed` may run here, before start_webview has returned the view to its caller.
    if (l.create == nullptr) return events_.failed("WebView2Loader.dll could not be loaded");
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    options.Attach(static_cast<ICoreWebView2EnvironmentOptions*>(new EnvironmentOptions()));
    // WebView2 keeps its profile and cache here. Without a folder of our own it would try to
    // create one beside the program, which may not be writable.
    const std::wstring data = (platform::cache_root() / L"WebView2").native();
    auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                             ICoreWebView2Environment*>(
        [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); });
    // The null first argument means the installed runtime, not one shipped in a folder. An error
    // can come back at once through `hr` or later through the handler's `result`; both are
    // reported.
    HRESULT hr = l.create(nullptr, data.c_str(), options.Get(), done.Get());
    if (FAILED(hr)) fail("the WebView2 environment could not be made", hr);
  }

  void fit_to(const RECT& client) override {
    // Before the controller exists a resize is simply dropped; on_controller reads the client size
    // itself once there is something to fit.
    if (controller_) controller_->put_Bounds(client);
  }
  void parent_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  // Scripts for the page wait until our page has loaded.
  void run_script(const std::string& script) override {
    // Queued as wide text in call order; the NavigationCompleted handler runs the queue once and
    // empties it.
    if (!view_ || !page_loaded_) return queued_.push_back(widen(script));
    view_->ExecuteScript(widen(script).c_str(), nullptr);
  }
  void focus() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void close() override {
    // Cleared first, so that answers still in the message queue are freed by on_message without
    // touching the closed view.
    open_ = false;
    if (controller_) controller_->Close();
    controller_.Reset();
    view_.Reset();
  }

  void on_message(UINT message, WPARAM, LPARAM lparam) override {
    // Takes ownership back before anything else, so the call is freed on each path out, also when
    // the view is closed. The pointer must come from post; any other lparam would be deleted as if
    // it were a call.
    std::unique_ptr<PendingCall> call(reinterpret_cast<PendingCall*>(lparam));  // NOLINT(performance-no-int-to-ptr)
    if (!open_) return;
    // A kAnswerReady call already carries its answer and goes straight to respond. A folder call
    // still has to be parsed and shown: bad arguments become an error answer, and a cancelled
    // dialog becomes JSON null, not an error.
    if (message == kPickFolder) {
      auto parsed = web::call_args(call->body);
      if (!parsed) {
        call->answer = web::call_answer(std::unexpected(std::move(parsed.error())));
      } else if (auto wanted = web::folder_pick_request(parsed->object); !wanted) {
        call->answer = web::call_answer(std::unexpected(wanted.error()));
      } else {
        auto path = pick_folder(window_, wanted->title, wanted->start_folder);
        call->answer = web::call_answer(path ? json::Json(*path) : json::Json(nullptr));
      }
    }
    // The response has to be set before Complete, which lets WebView2 go on with whatever is
    // there.
    respond(*call->args.Get(), {call->answer.status, std::move(call->answer.body), web::kAnswerContentType, false});
    call->deferral->Complete();
  }

 private:
  void fail(const char* what, HRESULT hr) {
    events_.failed(std::string(what) + ": " + platform::windows::hresult_text(hr));
  }

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || environment == nullptr) {
      fail("the WebView2 environment could not be made", result);
      // The failure has been reported through `failed`; S_OK only says that the callback was
      // handled.
      return S_OK;
    }
    // Kept beyond the creation of the controller because respond needs the environment to build
    // each response.
    environment_ = environment;
    auto done =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            [this](HRESULT hr, ICoreWebView2Controller* controller) { return on_controller(hr, controller); });
    HRESULT hr = environment_->CreateCoreWebView2Controller(window_, done.Get());
    if (FAILED(hr)) fail("the WebView2 view could not be made", hr);
    return S_OK;
  }

  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr) {
      fail("the WebView2 view could not be made", result);
      return S_OK;
    }
    controller_ = controller;
    controller_->get_CoreWebView2(&view_);
    if (!view_) {
      fail("the WebView2 view could not be made", E_FAIL);
      return S_OK;
    }
    // Must come before Navigate: the start page itself is served through the request handler
    // registered there, and the drop script only reaches documents created after it was added.
    configure();
    // The window may have been resized while the controller was being made, so its size is read
    // now.
    RECT client{};
    GetClientRect(window_, &client);
    controller_->put_Bounds(client);
    controller_->put_IsVisible(TRUE);
    view_->Navigate(widen(web::kStartPage).c_str());
    focus();
    return S_OK;
  }

  void configure() {
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(&settings))) {
      // Web messages must stay enabled, as the drop script reports through them.
      settings->put_IsStatusBarEnabled(FALSE);
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_IsWebMessageEnabled(TRUE);
      // Reload, print and find would lose or show the page's state.
      ComPtr<ICoreWebView2Settings3> settings3;
      // Settings3 is a later interface that an older runtime may not have; then the accelerator
      // keys stay as they are and the view still works.
      if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                             reinterpret_cast<void**>(settings3.GetAddressOf())))) {
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
      }
    }
    // WebView2 raises WebResourceRequested only for addresses that match a filter, so a scheme
    // left out here would never reach on_request.
    for (std::string_view scheme : {web::kAppScheme, web::kAssetScheme}) {
      view_->AddWebResourceRequestedFilter(widen(std::string(scheme) + "://*").c_str(),
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
    // Overwritten by each add_ call below. That is enough, since no handler is removed singly. The
    // temporary ComPtr of each handler ends with its statement; WebView2 holds a reference of its
    // own by then.
    EventRegistrationToken token{};
    view_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
                     ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return on_request(args); })
            .Get(),
        &token);
    view_->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                     ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window(args); })
            .Get(),
        &token);
    view_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                     ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation_starting(args); })
            .Get(),
        &token);
    view_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                     ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); })
            .Get(),
        &token);
    view_->add_WindowCloseRequested(
        make_handler<ICoreWebView2WindowCloseRequestedEventHandler, IID_ICoreWebView2WindowCloseRequestedEventHandler,
                     ICoreWebView2*, IUnknown*>([this](ICoreWebView2*, IUnknown*) {
          if (events_.close_requested) events_.close_requested();
          return S_OK;
        }).Get(),
        &token);
    view_->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
                     ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
              // Acts once, on the first completed navigation whose address is the app page. The
              // flag is set before the queue is emptied, and from then on run_script executes
              // directly.
              if (page_loaded_ || !web::is_app_page(page_uri())) return S_OK;
              page_loaded_ = true;
              for (const auto& script : queued_) view_->ExecuteScript(script.c_str(), nullptr);
              queued_.clear();
              return S_OK;
            })
            .Get(),
        &token);
    view_->AddScriptToExecuteOnDocumentCreated(kDropScript, nullptr);
  }

  // An empty string when there is no view or its address cannot be read.
  std::string page_uri() const {
    LPWSTR source = nullptr;
    if (!view_ || FAILED(view_->get_Source(&source))) return {};
    return take_text(source);
  }

  void respond(ICoreWebView2WebResourceRequestedEventArgs& args, const web::Reply& reply) {
    if (!environment_) return;
    ComPtr<IStream> stream;
    // SHCreateMemStream copies the bytes, so the reply may be a temporary that ends before the
    // page has read the stream.
    stream.Attach(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(reply.body.data()), static_cast<UINT>(reply.body.size())));
    std::string headers = "Content-Type: " + reply.content_type;
    // Header lines are parted by CR LF, with none after the last. The extra header lets the app
    // page read a reply that comes from the other scheme's origin.
    if (reply.cross_origin) headers += "\r\nAccess-Control-Allow-Origin: " + std::string(web::kAppOrigin);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    // The page can tell results apart by the number only: 200 goes out as "OK", while 400 and 413
    // both read "Error".
    const wchar_t* reason = reply.status == 200 ? L"OK" : L"Error";
    if (SUCCEEDED(environment_->CreateWebResourceResponse(stream.Get(), reply.status, reason, widen(headers).c_str(),
                                                          &response))) {
      args.put_Response(response.Get());
    }
  }

  // A request without content gives an empty body; nullopt is kept for a read that failed. The
  // caller answers the two differently.
  static std::optional<std::string> read_body(ICoreWebView2WebResourceRequest& request) {
    ComPtr<IStream> content;
    std::string body;
    if (FAILED(request.get_Content(&content)) || !content) return body;
    char chunk[64 * 1024];
    for (;;) {
      ULONG got = 0;
      HRESULT hr = content->Read(chunk, sizeof chunk, &got);
      if (FAILED(hr)) return std::nullopt;
      body.append(chunk, got);
      // Stops as soon as the limit is passed, so an endless body cannot fill the memory: at most
      // one chunk, 65,536 bytes, is held beyond kMaxCallBody. The oversized text is returned on
      // purpose, for the caller to see that it is too long.
      if (body.size() > web::kMaxCallBody) return body;
      if (hr == S_FALSE || got == 0) return body;
    }
  }

  HRESULT on_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return S_OK;
    auto target = web::request_target(take_text(uri));
    // Only the app origin has command paths. A command path under the asset scheme is treated as a
    // file request like any other.
    if (target.origin != web::Origin::App || !web::is_ipc_path(target.path)) {
      respond(*args, web::serve_file(target, web::embedded_ui_files(), platform::thumbnail_dir()));
      return S_OK;
    }
    LPWSTR method = nullptr;
    std::string method_text = SUCCEEDED(request->get_Method(&method)) ? take_text(method) : std::string();
    // The address is asked of the view itself and not taken from the request, so accept_call
    // judges the page that is really showing.
    const std::string page = page_uri();
    auto name = web::accept_call({.page_uri = page, .from_our_view = true, .method = method_text, .path = target.path});
    if (!name) {
      respond(*args, {name.error().status, std::move(name.error().body), web::kAnswerContentType, false});
      return S_OK;
    }
    auto body = read_body(*request.Get());
    // No body means the read failed and answers 400; a body over the limit answers 413. A body of
    // exactly kMaxCallBody bytes passes.
    if (!body || body->size() > web::kMaxCallBody) {
      auto refused =
          body ? web::refusal(413, web::kBodyTooLarge) : web::refusal(400, "the request body could not be read");
      respond(*args, {refused.status, std::move(refused.body), web::kAnswerContentType, false});
      return S_OK;
    }
    auto call = std::make_unique<PendingCall>();
    call->args = args;
    // Taken before the command starts, because the answer may be ready before this handler
    // returns.
    if (FAILED(args->GetDeferral(&call->deferral))) return S_OK;
    if (*name == web::kFolderPickerCall) {
      // The dialog runs its own message loop: never inside this handler.
      call->body = std::move(*body);
      post(kPickFolder, std::move(call));
      return S_OK;
    }
    // Ownership goes to the callback as a raw pointer, which keeps the lambda copyable; a captured
    // unique_ptr would not. The callback must run exactly once: a second run would post the same
    // call twice, and none would leave the request open.
    PendingCall* held = call.release();
    web::run_call(dispatcher_, *name, std::move(*body), [this, held](web::CallAnswer made) {
      held->answer = std::move(made);
      post(kAnswerReady, std::unique_ptr<PendingCall>(held));
    });
    return S_OK;
  }

  // From any thread. A call whose window is gone is let go: its COM objects
  // may only be released on the UI thread, and the process is ending.
  void post(UINT message, std::unique_ptr<PendingCall> call) {
    // Only the pointer travels through the queue; on_message wraps it in a unique_ptr again.
    PendingCall* held = call.release();
    PostMessageW(window_, message, 0, reinterpret_cast<LPARAM>(held));
  }

  static HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    // The one window never leaves its own page, whatever starts the
    // navigation: a drop, a link or a script.
    LPWSTR uri = nullptr;
    // An address that cannot be read cancels the navigation as well.
    if (FAILED(args->get_Uri(&uri)) || !web::is_app_page(take_text(uri))) args->put_Cancel(TRUE);
    return S_OK;
  }

  static HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // The application has exactly one window; links that leave it go to
    // the system's handler.
    args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    BOOL user = FALSE;
    // Marked as handled before this point, so no early return can let WebView2 open a window of
    // its own.
    if (FAILED(args->get_Uri(&uri))) return S_OK;
    std::string text = take_text(uri);
    // `user` stays FALSE if the call fails. A click by the user is passed on as button 1, a window
    // opened by a script as button 0, and opens_externally decides from that.
    args->get_IsUserInitiated(&user);
    web::LinkClick click{.uri = text, .button = user ? 1U : 0U, .new_window = true};
    if (web::opens_externally(click)) [[maybe_unused]]
      auto launched = platform::launch_default_for_uri(text);
    return S_OK;
  }

  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    // Messages from a page other than ours are dropped before their content is looked at.
    if (FAILED(args->get_Source(&source)) || !web::is_app_page(take_text(source))) return S_OK;
    LPWSTR message = nullptr;
    // Fails for a message that is not a string. The text has to match the one posted in
    // kDropScript exactly.
    if (FAILED(args->TryGetWebMessageAsString(&message)) || take_text(message) != "tidelark-drop") return S_OK;
    ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> with_objects;
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    if (FAILED(args->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventArgs2,
                                    reinterpret_cast<void**>(with_objects.GetAddressOf()))) ||
        FAILED(with_objects->get_AdditionalObjects(&objects))) {
      return S_OK;
    }
    UINT32 count = 0;
    objects->get_Count(&count);
    std::vector<std::string> paths;
    // Objects that are not files, or have no path, are left out without spoiling the rest: of
    // three objects with one unusable, two paths are passed on in their order.
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IUnknown> object;
      ComPtr<ICoreWebView2File> file;
      LPWSTR path = nullptr;
      if (SUCCEEDED(objects->GetValueAtIndex(i, &object)) &&
          SUCCEEDED(object->QueryInterface(IID_ICoreWebView2File, reinterpret_cast<void**>(file.GetAddressOf()))) &&
          SUCCEEDED(file->get_Path(&path))) {
        paths.push_back(take_text(path));
      }
    }
    if (!paths.empty() && events_.dropped) events_.dropped(std::move(paths));
    return S_OK;
  }

  HWND window_;
  // A reference, not a copy: commands use it for as long as the view exists.
  Dispatcher& dispatcher_;
  WebViewEvents events_;
  bool open_ = true;
  bool page_loaded_ = false;
  std::vector<std::wstring> queued_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

}  // namespace

Runtime find_runtime() {
  const Loader& l = loader();
  // Both entry points are required, so that Ready also means start will find the function it
  // needs.
  if (l.version == nullptr || l.create == nullptr)
    return {Runtime::State::NoLoader, {}, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)};
  LPWSTR version = nullptr;
  HRESULT hr = l.version(nullptr, &version);
  // A success without a version string still counts as no runtime; `code` is then the success
  // value, so callers go by `state`.
  if (FAILED(hr) || version == nullptr) {
    if (version != nullptr) CoTaskMemFree(version);
    return {Runtime::State::NoRuntime, {}, hr};
  }
  std::wstring text = version;
  CoTaskMemFree(version);
  return {Runtime::State::Ready, std::move(text), S_OK};
}

// The callbacks capture the view's address. Returning the unique_ptr moves only the pointer, so
// that address stays the same.
std::unique_ptr<WebView> start_webview(HWND window, Dispatcher& dispatcher, WebViewEvents events) {
  auto view = std::make_unique<EdgeWebView>(window, dispatcher, std::move(events));
  view->start();
  return view;
}

}  // namespace tidelark::shell::windows
