# The product's fixed values. Loaded by the top-level CMakeLists before anything is configured;
# every value can be overridden with -D on the cmake command line. They are checked at configure
# time (cmake/QmShippedConfig.cmake) and reach only src/main, through a generated header.
set(QM_PRODUCT_NAME "QUELMARIN Launcher" CACHE STRING "Product name")
set(QM_APP_ID "ru.quelmarin.launcher" CACHE STRING "Reverse-domain application identifier")
set(QM_BACKEND_BASE "https://api.quelmarin.ru" CACHE STRING "Backend base URL")
# The backend's fixed IPv4 address: set it to the host's real address for a release build (this one
# is from the documentation range and never answers).
set(QM_FALLBACK_ADDRESS "192.0.2.45:443" CACHE STRING "Fixed IPv4 socket address of the backend")
# Ed25519 public key of the release signer (game release and launcher update documents); the
# release build carries the signing team's key.
set(QM_RELEASE_PUBLIC_KEY "4068a9b84dd89aa2415ef9e9b8c336d68c60ef7872987ca2ba459fd607cdbb4e" CACHE STRING "Release public key, 64 lower-case hex digits")
set(QM_RELEASE_CHANNEL "alpha" CACHE STRING "Game release channel")
set(QM_GAME_TLS_PORT "25565" CACHE STRING "Game server TLS port")
set(QM_DISCORD_URL "https://discord.gg/quelmarin" CACHE STRING "Community Discord invite")
set(QM_TELEGRAM_URL "https://t.me/quelmarin_bot" CACHE STRING "Community Telegram bot link")
set(QM_TELEGRAM_SHORT_HOST "t.me" CACHE STRING "Messenger short-link host (four characters)")
set(QM_SKIN_TEXTURE_HOST "textures.minecraft.net" CACHE STRING "The one host skin pictures come from")
set(QM_DISCORD_CLIENT_ID "1310211428915372123" CACHE STRING "Discord application (client) id")
# The launcher's own update on this platform: the signed document's path under the backend base,
# and the installer's file name in its canonical address {base}/launcher/versions/{version}/{name}.
set(QM_LAUNCHER_UPDATE_PATH "/launcher/latest/linux-x86_64/update.json" CACHE STRING "Launcher update document path")
set(QM_LAUNCHER_INSTALLER_NAME "QUELMARIN-Launcher-linux-x86_64-setup.run" CACHE STRING "Launcher installer file name")
