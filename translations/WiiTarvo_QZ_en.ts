<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>Autostart</name>
    <message>
        <source>%1 を削除できません</source>
        <translation>Cannot remove %1</translation>
    </message>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>DesktopKeyStrokeSink</name>
    <message>
        <source>キー入力を送れないため、リモコンを押しても何も入力されません。

このプログラムは %1 を通してキーを入力しますが、%1 を使えません: %2。
このプログラムのパッケージをインストールする(そのudevルールで、ログイン中のユーザーが %1 を使えるようになります)か、&quot;sudo modprobe uinput&quot; でモジュールを読み込んでから、ログインし直してください。

X11のセッションに入力することもできますが、見つかりません: %3。</source>
        <translation>Key strokes cannot be sent, so the remote would type nothing.

The program types through %1, which it cannot use: %2.
Install the program&apos;s package (its udev rule gives the logged-in user access to %1), or load the module with &quot;sudo modprobe uinput&quot;, then log out and in again.

It can also type into an X11 session, but none was found: %3.</translation>
    </message>
    <message>
        <source>Xのディスプレイが設定されていません</source>
        <translation>no X display is set</translation>
    </message>
</context>
<context>
    <name>DriverKeys</name>
    <message>
        <source>udevルールでユーザーにアクセスを許可するか、デバイスを所有するグループ(多くは &quot;input&quot;)にユーザーを加えてから、デバイスを接続し直してください</source>
        <translation>give your user access to it with a udev rule, or add your user to the group that owns it (often &quot;input&quot;), then connect the device again</translation>
    </message>
    <message>
        <source>別のプログラムがデバイスを使っています。そのプログラムを閉じてから、もう一度試してください</source>
        <translation>another program is holding it, so close that program and try again</translation>
    </message>
    <message>
        <source>デバイスを接続し直して、もう一度試してください</source>
        <translation>connect the device again and retry</translation>
    </message>
    <message>
        <source>、</source>
        <translation> and </translation>
    </message>
    <message>
        <source>%1 のため、システムのドライバーがこのデバイスのキーも入力するおそれがあります。%2。</source>
        <translation>The system&apos;s own driver may still type keys for this device because %1; %2.</translation>
    </message>
</context>
<context>
    <name>RemotePicture</name>
    <message>
        <source>電源オフ</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>上下左右に移動</source>
        <translation>Pan up/down/left/right</translation>
    </message>
    <message>
        <source>地球の拡大</source>
        <translation>Zoom in on the globe</translation>
    </message>
    <message>
        <source>地球の立体化</source>
        <translation>3D view of the globe</translation>
    </message>
    <message>
        <source>地球の平面化</source>
        <translation>Flat view of the globe</translation>
    </message>
    <message>
        <source>全画面表示</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>地球の縮小</source>
        <translation>Zoom out of the globe</translation>
    </message>
    <message>
        <source>┗前後傾：拡大縮小
&#x3000;左右傾：回転</source>
        <translation>┗Tilt fore/aft: zoom
    Tilt left/right: rotate</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>SystemServices</name>
    <message>
        <source>すべてのファイル (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>TMainForm1</name>
    <message>
        <source>ヘルプページが見つかりません</source>
        <translation>The help page cannot be found</translation>
    </message>
    <message>
        <source>モーションセンサー設定</source>
        <translation>Motion sensor setting</translation>
    </message>
    <message>
        <source>モーションセンサーOFF</source>
        <translation>Motion sensor OFF</translation>
    </message>
    <message>
        <source>モーションセンサーON</source>
        <translation>Motion sensor ON</translation>
    </message>
    <message>
        <source>2ボタン割り当て</source>
        <translation>Button 2 assignment</translation>
    </message>
    <message>
        <source>グリッドON/OFF</source>
        <translation>Grid ON/OFF</translation>
    </message>
    <message>
        <source>概観マップON/OFF</source>
        <translation>Overview map ON/OFF</translation>
    </message>
    <message>
        <source>GoogleEarthの起動(ランチャー)</source>
        <translation>Start Google Earth (launcher)</translation>
    </message>
    <message>
        <source>■ 作動 (タスクトレイへ) ■</source>
        <translation>■ Start (to the
notification area) ■</translation>
    </message>
    <message>
        <source>Wiiリモコンの作動</source>
        <translation>Start the Wii Remote</translation>
    </message>
    <message>
        <source>設定(&amp;S)...</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>インフォメーション(&amp;I)...</source>
        <translation>&amp;Information...</translation>
    </message>
    <message>
        <source>自動再接続(&amp;R)</source>
        <translation>&amp;Reconnect automatically</translation>
    </message>
    <message>
        <source>ログイン時に起動(&amp;L)</source>
        <translation>Start at &amp;login</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source> - 接続中</source>
        <translation> - connected</translation>
    </message>
    <message>
        <source> (電池 %1%)</source>
        <translation> (battery %1%)</translation>
    </message>
    <message>
        <source> - リモコン待ち</source>
        <translation> - waiting for the remote</translation>
    </message>
    <message>
        <source>Wiiリモコンが切断されました</source>
        <translation>The Wii Remote was disconnected</translation>
    </message>
</context>
<context>
    <name>TWiiForm1</name>
    <message>
        <source>Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。</source>
        <translation>The Wii Remote (Nintendo RVL-CNT-01) is not registered as a Bluetooth device.</translation>
    </message>
    <message>
        <source>スタート</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>ストップ</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>%1 を開けません (%2)。パッケージのudevルールを入れてから、ログインし直してください。</source>
        <translation>Cannot open %1 (%2). Install the package&apos;s udev rules, then log in again.</translation>
    </message>
    <message>
        <source>%1 を開けません (%2)。</source>
        <translation>Cannot open %1 (%2).</translation>
    </message>
    <message>
        <source>Wiiリモコンから読み取れません: %1</source>
        <translation>Cannot read from the Wii Remote: %1</translation>
    </message>
    <message>
        <source>読み取りに失敗しました</source>
        <translation>reading failed</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>不明なエラー</source>
        <translation>Unknown error</translation>
    </message>
</context>
</TS>
